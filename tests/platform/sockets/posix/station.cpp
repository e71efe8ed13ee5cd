// One station of the real-socket tests: the transport over the real sockets, driven by lines on
// standard input, telling what happens on standard output.
//   start LOCAL GROUP  -> "box TEXT" for every message box, then "started"
//   send HEX           -> SendData with those bytes (none: an empty datagram), then "sent"
//   stop               -> "stopped"
//   every WM_SOCKETREAD -> "recv N HEX" (N the result of ReceiveData)
// It ends at the end of its input.
#include "net/Multicast.h"
#include "platform/msgbox/sim/SimMsgBox.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

win::HWND Window = nullptr;

void Say(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Hex(const char* Data, int Size) {
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (int I = 0; I < Size; ++I) {
        Out += Digits[static_cast<unsigned char>(Data[I]) >> 4];
        Out += Digits[static_cast<unsigned char>(Data[I]) & 0xF];
    }
    return Out;
}

std::string Bytes(const std::string& HexText) {
    std::string Out;
    for (std::size_t I = 0; I + 1 < HexText.size(); I += 2)
        Out += static_cast<char>(std::stoi(HexText.substr(I, 2), nullptr, 16));
    return Out;
}

void Command(const std::string& Line) {
    auto Space = Line.find(' ');
    std::string Verb = Line.substr(0, Space);
    std::string Rest = Space == std::string::npos ? "" : Line.substr(Space + 1);
    if (Verb == "start") {
        auto Second = Rest.find(' ');
        Multicast::LocalAddress = Rest.substr(0, Second);
        Multicast::GroupAddress = Second == std::string::npos ? "" : Rest.substr(Second + 1);
        Multicast::InitNetwork();
        Multicast::StartMulticast();
        Say("started");
    } else if (Verb == "send") {
        std::string Data = Bytes(Rest);
        Multicast::SendData(Data.data(), static_cast<std::int32_t>(Data.size()));
        Say("sent");
    } else if (Verb == "stop") {
        Multicast::StopMulticast();
        Say("stopped");
    } else {
        Say("unknown " + Line);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    Window = win::AllocateHWnd([](win::TMessage& M) {
        if (M.Msg != Multicast::WM_SOCKETREAD)
            return;
        char Buffer[2048];
        std::int32_t N = Multicast::ReceiveData(Buffer, sizeof Buffer);
        Say("recv " + std::to_string(N) + " " + Hex(Buffer, N > 0 ? N : 0));
    });
    Multicast::NotifyWindow = Window;
    sim::SetMessageBoxHook([](const char* Text) { Say(std::string("box ") + Text); });

    std::string Pending;
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        char Chunk[4096];
        ssize_t N = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
        if (N <= 0) {
            Input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        Pending.append(Chunk, static_cast<std::size_t>(N));
        for (auto End = Pending.find('\n'); End != std::string::npos; End = Pending.find('\n')) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            Command(Line);
        }
    });
    Say("ready");
    int Result = QCoreApplication::exec();
    win::DeallocateHWnd(Window);
    return Result;
}
