#include "tests/platform/sockets/posix/Child.h"

#include "tests/support/EventLoop.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {

Child::Child(const std::vector<std::string>& Argv) {
    // A child that has ended must not take the test down with it when told something.
    std::signal(SIGPIPE, SIG_IGN);
    int In[2], Out[2];
    if (::pipe2(In, O_CLOEXEC) != 0)
        return;
    if (::pipe2(Out, O_CLOEXEC) != 0) {
        ::close(In[0]);
        ::close(In[1]);
        return;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], STDERR_FILENO);
    std::vector<char*> Args;
    for (const std::string& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    if (posix_spawnp(&FPid, Args[0], &Actions, nullptr, Args.data(), environ) != 0)
        FPid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    ::close(In[0]);
    ::close(Out[1]);
    FIn = In[1];
    FOut = Out[0];
    ::fcntl(FOut, F_SETFL, ::fcntl(FOut, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
    if (FIn >= 0)
        ::close(FIn);
    if (FPid > 0 && Wait(std::chrono::milliseconds(2000)) == -1) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0)
        ::close(FOut);
}

void Child::Send(const std::string& Line) {
    std::string Text = Line + "\n";
    if (FIn >= 0 && ::write(FIn, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size())) {
        ::close(FIn);
        FIn = -1;
    }
}

void Child::ReadAvailable() {
    char Chunk[4096];
    ssize_t N;
    while (FOut >= 0 && (N = ::read(FOut, Chunk, sizeof Chunk)) > 0) {
        FPartial.append(Chunk, static_cast<std::size_t>(N));
        for (auto End = FPartial.find('\n'); End != std::string::npos; End = FPartial.find('\n')) {
            FLines.push_back(FPartial.substr(0, End));
            FPartial.erase(0, End + 1);
        }
    }
}

std::optional<std::string> Child::Take(const std::string& Prefix) {
    for (auto It = FLines.begin(); It != FLines.end(); ++It) {
        if (It->rfind(Prefix, 0) == 0) {
            std::string Line = *It;
            FLines.erase(It);
            return Line;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Child::WaitFor(const std::string& Prefix,
                                          std::chrono::milliseconds Timeout) {
    std::optional<std::string> Found;
    RunUntil(
        [&] {
            ReadAvailable();
            Found = Take(Prefix);
            return Found.has_value();
        },
        Timeout);
    return Found;
}

std::vector<std::string> Child::Untaken() {
    ReadAvailable();
    return {FLines.begin(), FLines.end()};
}

int Child::Wait(std::chrono::milliseconds Timeout) {
    if (FPid <= 0)
        return -1;
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        int Status = 0;
        pid_t R = ::waitpid(FPid, &Status, WNOHANG);
        if (R == FPid) {
            FPid = -1;
            ReadAvailable();
            return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        }
        if (R < 0 || std::chrono::steady_clock::now() >= Deadline)
            return -1;
        ReadAvailable();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace test
