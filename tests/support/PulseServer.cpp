#include "tests/support/PulseServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {
namespace {

bool OnPath(const std::string& Program) {
    const char* Path = std::getenv("PATH");
    std::string Dirs = Path != nullptr ? Path : "/usr/bin:/bin";
    std::size_t At = 0;
    while (At <= Dirs.size()) {
        const std::size_t End = std::min(Dirs.find(':', At), Dirs.size());
        if (access((Dirs.substr(At, End - At) + "/" + Program).c_str(), X_OK) == 0)
            return true;
        At = End + 1;
    }
    return false;
}

// Waits for Pid to end for at most Timeout; true when it did (reaped).
bool WaitFor(pid_t Pid, std::chrono::milliseconds Timeout, int* Status = nullptr) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    int S = 0;
    for (;;) {
        const pid_t R = waitpid(Pid, &S, WNOHANG);
        if (R == Pid || R < 0) {
            if (Status != nullptr)
                *Status = R == Pid ? S : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

PulseServer::PulseServer(TOptions Options) : FOptions(std::move(Options)) {
    char Template[] = "/tmp/gomonets-pulse-XXXXXX";
    if (mkdtemp(Template) != nullptr)
        FDir = Template;
    std::filesystem::create_directories(FDir + "/rt");
    std::filesystem::create_directories(FDir + "/home");
    std::filesystem::permissions(FDir + "/rt", std::filesystem::perms::owner_all);
}

PulseServer::~PulseServer() {
    Kill();
    std::error_code Ignored;
    if (!FDir.empty())
        std::filesystem::remove_all(FDir, Ignored);
}

std::string PulseServer::Unavailable() {
    if (geteuid() != 0)
        return "needs root";
    for (const char* P : {"pulseaudio", "pactl", "pacat"})
        if (!OnPath(P))
            return std::string(P) + " is not installed";
    return {};
}

std::vector<std::string> PulseServer::Environment() const {
    return {"XDG_RUNTIME_DIR=" + FDir + "/rt", "HOME=" + FDir + "/home",
            "PULSE_SERVER=unix:" + Socket()};
}

void PulseServer::Export() const {
    for (const auto& E : Environment()) {
        const auto Eq = E.find('=');
        setenv(E.substr(0, Eq).c_str(), E.substr(Eq + 1).c_str(), 1);
    }
}

pid_t PulseServer::Spawn(const std::vector<std::string>& Args) {
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> Env;
    for (char** E = environ; *E != nullptr; ++E) {
        const std::string Entry = *E;
        const std::string Name = Entry.substr(0, Entry.find('='));
        if (Name != "XDG_RUNTIME_DIR" && Name != "HOME" && Name != "PULSE_SERVER")
            Env.push_back(Entry);
    }
    for (const auto& E : Environment())
        Env.push_back(E);
    std::vector<char*> Argv, Envp;
    for (const auto& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const auto& E : Env)
        Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    const std::string Log = FDir + "/children.log";
    const pid_t Parent = getpid();

    const pid_t Pid = fork();
    if (Pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent)
            _exit(127);
        const int Fd = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (Fd >= 0) {
            dup2(Fd, 1);
            dup2(Fd, 2);
        }
        execvpe(Argv[0], Argv.data(), Envp.data());
        _exit(127);
    }
    if (Pid > 0)
        FChildren.push_back(Pid);
    return Pid;
}

bool PulseServer::Run(const std::vector<std::string>& Args) {
    const pid_t Pid = Spawn(Args);
    if (Pid < 0)
        return false;
    int Status = 0;
    const bool Ended = WaitFor(Pid, std::chrono::seconds(10), &Status);
    if (!Ended)
        Stop(Pid);
    std::erase(FChildren, Pid);
    return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void PulseServer::Stop(pid_t Pid) {
    if (Pid <= 0 || std::find(FChildren.begin(), FChildren.end(), Pid) == FChildren.end())
        return;
    kill(Pid, SIGINT);
    if (!WaitFor(Pid, std::chrono::seconds(3))) {
        kill(Pid, SIGKILL);
        WaitFor(Pid, std::chrono::seconds(3));
    }
    std::erase(FChildren, Pid);
}

bool PulseServer::Start() {
    if (FDir.empty()) {
        FError = "no temporary directory";
        return false;
    }
    std::vector<std::string> Args{"pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--system=false",
                                  "--disallow-exit",
                                  "--disable-shm=yes",
                                  "--log-target=stderr",
                                  "-L",
                                  "module-native-protocol-unix socket=" + Socket() +
                                      " auth-anonymous=1"};
    for (const auto& Sink : FOptions.Sinks)
        Args.insert(Args.end(), {"-L", "module-null-sink sink_name=" + Sink + " rate=" +
                                           std::to_string(FOptions.Rate) + " channels=1"});
    FServer = Spawn(Args);
    if (FServer < 0) {
        FError = "cannot start pulseaudio";
        return false;
    }
    bool Up = false;
    for (int Try = 0; Try < 100 && !Up; ++Try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Up = Run({"pactl", "info"});
    }
    if (!Up) {
        FError = "pulseaudio did not come up; see " + FDir + "/children.log";
        Kill();
        return false;
    }
    Run({"pactl", "set-default-sink", FOptions.DefaultSink});
    Run({"pactl", "set-default-source", FOptions.DefaultSource});
    const std::string Rate = "--rate=" + std::to_string(FOptions.Rate);
    for (const auto& Sink : FOptions.Sinks)
        Spawn({"pacat", "-p", "--device=" + Sink, "--latency-msec=20", "--format=s16le", Rate,
               "--channels=1", "/dev/zero"});
    // The sinks settle only after their first second or so of playing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return true;
}

void PulseServer::Kill() {
    for (const pid_t Pid : FChildren)
        kill(Pid, SIGKILL);
    for (const pid_t Pid : FChildren)
        WaitFor(Pid, std::chrono::seconds(3));
    FChildren.clear();
    FServer = -1;
}

pid_t PulseServer::PlayInto(const std::string& Sink, const std::vector<std::int16_t>& Samples) {
    const std::string File = FDir + "/play" + std::to_string(++FFiles) + ".raw";
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char*>(Samples.data()),
               static_cast<std::streamsize>(Samples.size() * sizeof(std::int16_t)));
    return Spawn({"pacat", "-p", "--device=" + Sink, "--latency-msec=20", "--format=s16le",
                  "--rate=" + std::to_string(FOptions.Rate), "--channels=1", File});
}

pid_t PulseServer::Record(const std::string& Source, const std::string& File) {
    return Spawn({"pacat", "-r", "--device=" + Source, "--latency-msec=20", "--format=s16le",
                  "--rate=" + std::to_string(FOptions.Rate), "--channels=1", File});
}

std::vector<std::int16_t> PulseServer::StopRecording(pid_t Recorder, const std::string& File) {
    Stop(Recorder);
    std::ifstream In(File, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> Samples(Bytes.size() / 2);
    std::memcpy(Samples.data(), Bytes.data(), Samples.size() * 2);
    return Samples;
}

} // namespace test
