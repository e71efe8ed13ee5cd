// TPulseConnection: this process's connection to the sound server, run by the main thread's loop
// (GLib's default context, which Qt's dispatcher runs), shared by every open stream.
#pragma once

#include "platform/wave/mmsystem.h"

#include <memory>
#include <vector>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_proplist;

namespace wave::pulse {

// A stream's share of the connection's news; called on the main thread.
class TConnectionClient {
public:
    virtual void ConnectionReady() = 0;
    virtual void ConnectionLost() = 0;

protected:
    ~TConnectionClient() = default;
};

// What a probe of the server found: one that answered, none (nothing listens where libpulse
// looks), or one that takes the connection and then says nothing in time, as a stopped or
// hung server does.
enum class TServerAnswer { Ready, Absent, Silent };

class TPulseConnection {
public:
    // Whether a server answers now: a connection of its own, waited for at most TimeoutMs.
    static TServerAnswer Probe(int TimeoutMs = ProbeMs);
    static constexpr int ProbeMs = 1000;

    // The connection of this process, made when there is none or the last one was lost; null
    // with MMSYSERR_BADDEVICEID when no server answers (within ProbeMs: the main thread waits
    // for no more).
    static std::shared_ptr<TPulseConnection> Acquire(win::MMRESULT& Result);
    ~TPulseConnection();
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    pa_context* Context() const { return FContext; }
    pa_mainloop_api* Api() const;
    bool Ready() const { return FReady; }
    bool Lost() const { return FLost; }
    // PipeWire's pulse service hands capture over in whole fragments; PulseAudio in the posts of
    // its source, whatever the fragment.
    bool PipeWire() const { return FPipeWire; }

    // A client hears ConnectionReady once the connection is ready (at once when it is), and
    // ConnectionLost when it goes; it leaves before it is destroyed.
    void Join(TConnectionClient* Client);
    void Leave(TConnectionClient* Client);

private:
    TPulseConnection() = default;
    static void StateChanged(pa_context* Context, void* Self);
    void BecomeReady();
    void Lose();
    void Answered();

    pa_context* FContext = nullptr;
    pa_operation* FInfo = nullptr; // the server's name, asked for when ready
    bool FReady = false;
    bool FLost = false;
    bool FPipeWire = false;
    bool FAwaited = false; // its readiness
    std::vector<TConnectionClient*> FClients;
};

// The name, icon and role that the desktop's sound settings show for every stream.
pa_proplist* NewStreamProperties();

} // namespace wave::pulse
