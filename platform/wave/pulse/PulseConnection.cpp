#include "platform/wave/pulse/PulseConnection.h"

#include "platform/wave/pulse/ServerLoop.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace wave::pulse {
namespace {

constexpr const char* ProgramName = "Гомонец";
constexpr const char* IconName = "gomonets";

pa_proplist* NewContextProperties() {
    pa_proplist* P = pa_proplist_new();
    pa_proplist_sets(P, PA_PROP_APPLICATION_NAME, ProgramName);
    pa_proplist_sets(P, PA_PROP_APPLICATION_ICON_NAME, IconName);
    pa_proplist_sets(P, PA_PROP_APPLICATION_ID, "gomonets");
    return P;
}

pa_context* NewContext(pa_mainloop_api* Api) {
    pa_proplist* P = NewContextProperties();
    pa_context* C = pa_context_new_with_proplist(Api, ProgramName, P);
    pa_proplist_free(P);
    return C;
}

std::weak_ptr<TPulseConnection> GConnection;
// When a probe last found the server silent: the opens of one "Старт" come right after one
// another, and the first one's wait tells for all of them.
std::chrono::steady_clock::time_point GFoundSilent;

} // namespace

// The caller owns the list and frees it with pa_proplist_free once the stream is made.
pa_proplist* NewStreamProperties() {
    pa_proplist* P = NewContextProperties();
    pa_proplist_sets(P, PA_PROP_MEDIA_ROLE, "phone");
    pa_proplist_sets(P, PA_PROP_MEDIA_NAME, ProgramName);
    return P;
}

TServerAnswer TPulseConnection::Probe(int TimeoutMs) {
    // A loop of its own: the main thread's loop must not run other work from inside an open.
    pa_mainloop* Loop = pa_mainloop_new();
    if (Loop == nullptr)
        return TServerAnswer::Absent;
    TServerAnswer Answer = TServerAnswer::Absent;
    if (pa_context* C = NewContext(pa_mainloop_get_api(Loop))) {
        if (pa_context_connect(C, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const auto Deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
            for (;;) {
                const pa_context_state_t State = pa_context_get_state(C);
                if (State == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(State)) {
                    if (State == PA_CONTEXT_READY)
                        Answer = TServerAnswer::Ready;
                    break;
                }
                const auto Left = std::chrono::duration_cast<std::chrono::microseconds>(
                    Deadline - std::chrono::steady_clock::now());
                if (Left.count() <= 0) {
                    Answer = TServerAnswer::Silent;
                    break;
                }
                if (pa_mainloop_prepare(Loop, static_cast<int>(Left.count())) < 0 ||
                    pa_mainloop_poll(Loop) < 0 || pa_mainloop_dispatch(Loop) < 0)
                    break;
            }
            pa_context_disconnect(C);
        }
        pa_context_unref(C);
    }
    pa_mainloop_free(Loop);
    if (Answer == TServerAnswer::Silent) {
        GFoundSilent = std::chrono::steady_clock::now();
        std::fprintf(stderr, "gomonets: the sound server does not answer within %d ms\n",
                     TimeoutMs);
    }
    return Answer;
}

std::shared_ptr<TPulseConnection> TPulseConnection::Acquire(win::MMRESULT& Result) {
    if (auto Existing = GConnection.lock(); Existing != nullptr && !Existing->FLost) {
        Result = win::MMSYSERR_NOERROR;
        return Existing;
    }
    Result = win::MMSYSERR_BADDEVICEID;
    if (std::chrono::steady_clock::now() - GFoundSilent < std::chrono::milliseconds(ProbeMs) ||
        Probe() != TServerAnswer::Ready)
        return nullptr;
    pa_mainloop_api* Api = ServerLoopApi();
    std::shared_ptr<TPulseConnection> Connection(new TPulseConnection);
    Connection->FContext = NewContext(Api);
    if (Connection->FContext == nullptr) {
        Result = win::MMSYSERR_NOMEM;
        return nullptr;
    }
    pa_context_set_state_callback(Connection->FContext, StateChanged, Connection.get());
    if (pa_context_connect(Connection->FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    Connection->FAwaited = true;
    AwaitServer();
    GConnection = Connection;
    Result = win::MMSYSERR_NOERROR;
    return Connection;
}

TPulseConnection::~TPulseConnection() {
    Answered();
    if (FContext == nullptr)
        return;
    // A reply still under way holds a raw pointer to this object, so it is cancelled before the
    // object goes.
    if (FInfo != nullptr) {
        pa_operation_cancel(FInfo);
        pa_operation_unref(FInfo);
    }
    // Cleared before the disconnect, which itself changes the state and would otherwise call Lose
    // on a half-destroyed object.
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
}

pa_mainloop_api* TPulseConnection::Api() const {
    return ServerLoopApi();
}

void TPulseConnection::Answered() {
    if (FAwaited)
        ServerAnswered();
    FAwaited = false;
}

// The news can come from inside this call, so a client joining in its constructor must have the
// members its handlers use set up by then.
void TPulseConnection::Join(TConnectionClient* Client) {
    FClients.push_back(Client);
    if (FLost)
        Client->ConnectionLost();
    else if (FReady)
        Client->ConnectionReady();
}

void TPulseConnection::Leave(TConnectionClient* Client) {
    std::erase(FClients, Client);
}

void TPulseConnection::StateChanged(pa_context* Context, void* Self) {
    auto* Connection = static_cast<TPulseConnection*>(Self);
    const pa_context_state_t State = pa_context_get_state(Context);
    if (State == PA_CONTEXT_READY) {
        // Which server it is decides the capture fragment, so the streams wait for the answer.
        Connection->FInfo = pa_context_get_server_info(
            Context,
            [](pa_context*, const pa_server_info* Info, void* S) {
                auto* C = static_cast<TPulseConnection*>(S);
                pa_operation_unref(C->FInfo);
                C->FInfo = nullptr;
                // A failed query leaves FPipeWire false and the connection still becomes ready;
                // capture then uses its PulseAudio fragment.
                if (Info != nullptr && Info->server_name != nullptr)
                    C->FPipeWire = std::strstr(Info->server_name, "PipeWire") != nullptr;
                C->BecomeReady();
            },
            Connection);
        if (Connection->FInfo == nullptr)
            Connection->Lose();
    } else if (!PA_CONTEXT_IS_GOOD(State)) {
        Connection->Lose();
    }
}

void TPulseConnection::BecomeReady() {
    if (FReady || FLost)
        return;
    FReady = true;
    Answered();
    // A client may leave while it hears the news.
    const auto Clients = FClients;
    // The copy keeps the loop valid while FClients changes, and the lookup in the live list skips
    // a client that an earlier one's handler made leave.
    for (TConnectionClient* C : Clients)
        if (std::find(FClients.begin(), FClients.end(), C) != FClients.end())
            C->ConnectionReady();
}

void TPulseConnection::Lose() {
    if (FLost)
        return;
    // Set before the clients hear, and never cleared: an Acquire from one of their handlers makes
    // a new connection instead of returning this one.
    FLost = true;
    Answered();
    FReady = false;
    const auto Clients = FClients;
    for (TConnectionClient* C : Clients)
        if (std::find(FClients.begin(), FClients.end(), C) != FClients.end())
            C->ConnectionLost();
}

} // namespace wave::pulse
