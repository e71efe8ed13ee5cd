// The record of every simulated platform call, in order, and the results scripted for them.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace sim {

// One log for every simulated service, so that a test sees the order of
// calls across devices and sockets in one list. Each entry is the call's
// name with its arguments as text, for instance "waveOutWrite(h1, #3, 32)".
class CallLog {
public:
    void Record(std::string Call) { FCalls.push_back(std::move(Call)); }

    // Queues Result for the next call named Name (further calls of the name
    // take the next queued result, then the default again).
    void Script(const std::string& Name, long Result) { FScripted[Name].push_back(Result); }

    // The scripted result for this call of Name, or Default.
    long Result(const std::string& Name, long Default) {
        auto It = FScripted.find(Name);
        if (It == FScripted.end() || It->second.empty())
            return Default;
        long R = It->second.front();
        It->second.pop_front();
        return R;
    }

    const std::vector<std::string>& Calls() const { return FCalls; }

    // The calls made since the last Take, and forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> Out;
        Out.swap(FCalls);
        return Out;
    }

    void Clear() {
        FCalls.clear();
        FScripted.clear();
    }

private:
    std::vector<std::string> FCalls;
    std::map<std::string, std::deque<long>> FScripted;
};

CallLog& Log();

} // namespace sim
