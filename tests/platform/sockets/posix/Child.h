// A child process of a test, spoken to by lines on its standard input and output.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

class Child {
public:
    // Starts Argv[0] (looked up in PATH), its standard error going with its output.
    explicit Child(const std::vector<std::string>& Argv);
    // Closes its input and waits for it to end; kills it when it does not end within 2 s.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return FPid > 0; }
    void Send(const std::string& Line);
    // The first line not yet taken that starts with Prefix, waiting for it while the event loop
    // runs; nothing when Timeout passes first.
    std::optional<std::string>
    WaitFor(const std::string& Prefix,
            std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));
    // Lines read so far and not taken.
    std::vector<std::string> Untaken();
    // Waits for the process to end by itself; its exit status, or -1.
    int Wait(std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));

private:
    void ReadAvailable();
    std::optional<std::string> Take(const std::string& Prefix);

    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    std::string FPartial;
    std::deque<std::string> FLines;
};

} // namespace test
