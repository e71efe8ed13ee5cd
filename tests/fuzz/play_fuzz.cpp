// Any bytes as received datagrams, played through TACMOut on the real Linux wave-out layer.
//
// An input is a flags byte and then datagrams, each a 2-byte little-endian length (taken modulo
// 2049, as a receiver reads at most 2048 bytes) and its bytes; a last datagram cut short keeps
// what is there. The length 0xFFFF instead closes and opens again, so that notifications of one
// open period reach the next. Flags:
//   bit 0  close without waiting for the written blocks;
//   bit 1  run the event loop after every datagram, not only at the end;
//   bit 2  leave the last close to the destructor;
//   bit 3  play as the main window does, a component for each sender (TSenderPlayback); each
//          datagram is then preceded by a byte that names its sender;
//   bit 4  with bit 3, every sender counts as silent at once, so that a pass of the event loop
//          closes the senders' components with blocks and notifications still on their way.
//
// ALSA's "default" is a null device that is not paced, so every written block plays at once.
// Whatever the bytes: nothing raises; through one component, every written block comes back
// played with the bytes it was written with, and after the wait no block is missing.
#include "audio/SenderPlayback.h"
#include "audio/WaveFormatBlock.h"
#include "audio/soundout.h"
#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

namespace {

constexpr std::uint16_t Reopen = 0xFFFF;
constexpr std::size_t MaxDatagram = 2048;
constexpr std::uint8_t CloseAtOnce = 1;
constexpr std::uint8_t StepEach = 2;
constexpr std::uint8_t DestroyOpen = 4;
constexpr std::uint8_t PerSender = 8;
constexpr std::uint8_t NoSilence = 16;
// Far more than an unpaced device needs, and below libFuzzer's -timeout.
constexpr int WaitMs = 5000;
constexpr int WaitSendersMs = 2;

[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "play_fuzz: %s\n", What);
    std::abort();
}

// Notifications still queued find a component closed, or, after a reopen, in its next open
// period.
void Drain() {
    QCoreApplication::processEvents();
}

class TInput {
public:
    TInput(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    bool Empty() const { return FAt >= FSize; }
    std::uint8_t Byte() { return Empty() ? 0 : FData[FAt++]; }
    std::uint16_t Word() {
        const std::uint8_t Lo = Byte();
        return static_cast<std::uint16_t>(Lo | Byte() << 8);
    }
    std::string Take(std::size_t N) {
        N = std::min(N, FSize - FAt);
        std::string S(reinterpret_cast<const char*>(FData + FAt), N);
        FAt += N;
        return S;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// The component, and what was played into it and came back in its current open period.
class TPlayer {
public:
    TPlayer() {
        FOut.OnBufferPlayed = [this](win::TObject*, win::PWaveHdr Header) { Played(Header); };
    }

    void Open() {
        FOut.Open(VoiceFormat());
        if (!FOut.Active())
            Fail("the null device did not open");
        FGiven = 0;
        FOutstanding.clear();
        FBack = 0;
    }

    void Play(const std::string& Datagram) {
        FOut.Play(Datagram.data(), static_cast<std::int32_t>(Datagram.size()));
        if (Datagram.empty())
            return;
        ++FOutstanding[Datagram];
        ++FGiven;
    }

    void Close(bool Wait) {
        if (Wait && Written() > FBack) {
            QEventLoop Loop;
            QTimer Timer;
            Timer.setSingleShot(true);
            QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
            Timer.start(WaitMs);
            FLoop = &Loop;
            Loop.exec();
            FLoop = nullptr;
            if (Written() > FBack)
                Fail("a written block never came back played");
        }
        FOut.Close();
    }

private:
    // The first NumBuffers blocks wait for the next one; then all of them are written.
    std::size_t Written() const { return FGiven > FOut.NumBuffers() ? FGiven : 0; }

    void Played(win::PWaveHdr Header) {
        if ((Header->dwFlags & win::WHDR_DONE) == 0 ||
            (Header->dwFlags & win::WHDR_PREPARED) == 0 ||
            (Header->dwFlags & win::WHDR_INQUEUE) != 0)
            Fail("a block came back played with the wrong flags");
        auto It = FOutstanding.find(std::string(Header->lpData, Header->dwBufferLength));
        if (It == FOutstanding.end())
            Fail("a block came back played that was never written, or changed");
        if (--It->second == 0)
            FOutstanding.erase(It);
        if (++FBack == Written() && FLoop != nullptr)
            FLoop->quit();
    }

    TACMOut FOut{nullptr};
    QEventLoop* FLoop = nullptr; // while Close waits
    std::size_t FGiven = 0;
    std::size_t FBack = 0;
    std::map<std::string, int> FOutstanding;
};

// The main window's way: a component for each sender, made by its first datagram.
class TSenders {
public:
    explicit TSenders(bool Silent) {
        if (Silent)
            FPlayback.SetSilence(std::chrono::milliseconds(0));
    }

    void Open() { FPlayback.Open(VoiceFormat()); }

    // Sender N is 10.77.0.N, port 40000 (both in network byte order).
    void SetSender(std::uint8_t Sender) {
        FFrom = {};
        FFrom.sin_family = win::AF_INET;
        FFrom.sin_port = 0x409C;
        FFrom.sin_addr.s_addr = 0x00004D0Au + (static_cast<win::u_long>(Sender) << 24);
    }

    void Play(const std::string& Datagram) {
        FPlayback.Play(FFrom, Datagram.data(), static_cast<std::int32_t>(Datagram.size()));
        if (FPlayback.PlaceCount() > TSenderPlayback::MaxSenders ||
            FPlayback.SenderCount() > TSenderPlayback::MaxKnownSenders)
            Fail("more senders played than allowed");
    }

    // The blocks are not seen from here: waiting is a time in which an unpaced device plays
    // them all, and the silence timer runs.
    void Close(bool Wait) {
        if (Wait) {
            QEventLoop Loop;
            QTimer::singleShot(WaitSendersMs, &Loop, &QEventLoop::quit);
            Loop.exec();
        }
        FPlayback.Close();
    }

private:
    TSenderPlayback FPlayback{nullptr};
    win::sockaddr_in FFrom{};
};

template <class TSink> void Run(TInput& In, std::uint8_t Flags, TSink& Sink) {
    const bool Wait = (Flags & CloseAtOnce) == 0;
    Sink.Open();
    while (!In.Empty()) {
        if constexpr (std::is_same_v<TSink, TSenders>)
            Sink.SetSender(In.Byte());
        const std::uint16_t Word = In.Word();
        if (Word == Reopen) {
            Sink.Close(Wait);
            Sink.Open();
            continue;
        }
        Sink.Play(In.Take(Word % (MaxDatagram + 1)));
        if ((Flags & StepEach) != 0)
            Drain();
    }
    if ((Flags & DestroyOpen) == 0)
        Sink.Close(Wait);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Set before the first ALSA call: it replaces alsa.conf, so no sound server's hook applies.
    setenv("ALSA_CONFIG_PATH", GOMONETS_ALSA_NULL_CONF, 1);
    static QCoreApplication App(*argc, *argv);
    win::SetMessageExceptionHandler([](const std::exception& E) {
        std::fprintf(stderr, "play_fuzz: raised in the event loop: %s\n", E.what());
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TInput In(Data, Size);
    const std::uint8_t Flags = In.Byte();
    try {
        if ((Flags & PerSender) != 0) {
            TSenders Senders((Flags & NoSilence) != 0);
            Run(In, Flags, Senders);
        } else {
            TPlayer Player;
            Run(In, Flags, Player);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "play_fuzz: raised: %s\n", E.what());
        std::abort();
    }
    Drain();
    return 0;
}
