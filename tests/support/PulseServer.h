// test::PulseServer: a private PulseAudio server with null sinks, so that ALSA's "default" works
// without sound hardware.
//
// Use (one server per test program, or per station in an end-to-end test):
//     test::PulseServer Server;                       // sinks "spk" and "micsink" at 8000 Hz mono
//     if (auto Why = test::PulseServer::Unavailable(); !Why.empty()) GTEST_SKIP() << Why;
//     ASSERT_TRUE(Server.Start()) << Server.Error();
//     Server.Export();            // this process's ALSA "default" now reaches the server
//
// The microphone is the monitor of "micsink": what is played into it (PlayInto) is captured.
// What the program plays goes to "spk"; Record("spk.monitor") captures it. Both sinks are kept
// busy with silence, since an idle null sink stalls a new stream for a second or two.
// Every process started here dies with the test program (PR_SET_PDEATHSIG) and is stopped,
// by its id, when the server object goes; the temporary directory is removed then too.
// Start the server before the process first opens an ALSA device: alsa-lib reads its
// configuration (and whether a server runs) once.
// tests/support/pulse-server.sh does the same for shell scripts.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

class PulseServer {
public:
    struct TOptions {
        std::vector<std::string> Sinks{"spk", "micsink"};
        std::string DefaultSink = "spk";
        std::string DefaultSource = "micsink.monitor";
        unsigned Rate = 8000;
    };

    PulseServer() : PulseServer(TOptions{}) {}
    explicit PulseServer(TOptions Options);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when this machine can run the server for a test; else why not
    // (not root, a program missing).
    static std::string Unavailable();

    // Starts the server and waits until it answers and its sinks run.
    bool Start();
    // Kills the server and everything started here, at once (a lost device).
    void Kill();
    const std::string& Error() const { return FError; }

    // XDG_RUNTIME_DIR, HOME and PULSE_SERVER for this server, as NAME=VALUE.
    std::vector<std::string> Environment() const;
    // Sets them in this process.
    void Export() const;
    const std::string& Dir() const { return FDir; }

    // Starts a program with the server's environment; its pid, or -1.
    pid_t Spawn(const std::vector<std::string>& Args);
    // Runs a program to its end; true on exit status 0.
    bool Run(const std::vector<std::string>& Args);
    // Stops a program started by Spawn (SIGINT, then SIGKILL) and reaps it.
    void Stop(pid_t Pid);

    // Plays raw 16-bit mono samples at the server's rate into a sink; the
    // player's pid (it ends when the samples have been played).
    pid_t PlayInto(const std::string& Sink, const std::vector<std::int16_t>& Samples);

    // Records a source as raw 16-bit mono samples until StopRecording.
    pid_t Record(const std::string& Source, const std::string& File);
    std::vector<std::int16_t> StopRecording(pid_t Recorder, const std::string& File);

private:
    std::string Socket() const { return FDir + "/rt/native"; }

    TOptions FOptions;
    std::string FDir;
    std::string FError;
    pid_t FServer = -1;
    std::vector<pid_t> FChildren;
    unsigned FFiles = 0;
};

} // namespace test
