// The contract of the window timers, as Windows keeps it: WM_TIMER with the id, every period and
// never before it; a set of an existing id restarts it; ids and windows apart; a kill, also from
// the handler; a window's timers end with it; short periods clamped; one message for a busy
// thread; a timer procedure in the window's place.
#include "platform/timers/timers.h"
#include "tests/platform/contract/Contract.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace win;

// The system's clock ticks in about 16 ms on Windows, so a timer may seem that much early.
constexpr ULONGLONG Tick = 16;

// One delivery of a timer, as a message or as a call of a timer procedure. The cases set timers,
// run the loop through the contract's RunUntil or RunFor, then judge periods and counts from these
// records. At is in milliseconds: the 64-bit tick count for a message, the 32-bit time passed in
// for a procedure.
struct TReceipt {
    UINT Msg;
    WPARAM Id;
    LPARAM LParam;
    ULONGLONG At;
};

// A hidden window that keeps every message it gets, with the time it got it.
class TRecordingWindow {
public:
    TRecordingWindow() {
        // The handler holds a pointer to this object, so the window must not outlive it; the
        // destructor sees to that.
        FWnd = AllocateHWnd([this](TMessage& M) {
            if (M.Msg == WM_TIMER) {
                // Recorded before OnTimer is called, so a handler that asks Count already finds
                // its own message included.
                Got.push_back({M.Msg, M.WParam, M.LParam, GetTickCount64()});
                if (OnTimer)
                    OnTimer(M.WParam);
            }
        });
    }
    ~TRecordingWindow() { Destroy(); }
    // May be called early by a test and again by the destructor; the null handle makes the second
    // call do nothing.
    void Destroy() {
        if (FWnd != nullptr)
            DeallocateHWnd(FWnd);
        FWnd = nullptr;
    }
    // Null once destroyed, so a test that needs the old handle copies it first.
    HWND Wnd() const { return FWnd; }
    std::size_t Count(WPARAM Id) const {
        std::size_t N = 0;
        for (const TReceipt& R : Got)
            N += R.Id == Id ? 1 : 0;
        return N;
    }

    std::vector<TReceipt> Got;
    // May be left empty, and the window then only records.
    std::function<void(WPARAM Id)> OnTimer;

private:
    HWND FWnd = nullptr;
};

class TimersContract : public ::testing::Test {
protected:
    void TearDown() override { contract::RunFor(0ms); }
};

TEST_F(TimersContract, AWindowGetsItsTimersIdEveryPeriodUntilKilled) {
    CONTRACT_CASE();
    TRecordingWindow W;
    // Taken before the timer is set, so the first gap cannot come out too short.
    const ULONGLONG Set = GetTickCount64();
    ASSERT_NE(SetTimer(W.Wnd(), 7, 60, nullptr), 0u);
    ASSERT_TRUE(contract::RunUntil([&] { return W.Got.size() >= 4; }, 3s));
    ULONGLONG Last = Set;
    for (const TReceipt& R : W.Got) {
        EXPECT_EQ(R.Msg, WM_TIMER);
        EXPECT_EQ(R.Id, 7u);
        EXPECT_EQ(R.LParam, 0);
        // The tolerance is added to the gap and not taken from the period. A gap of 47 ms gives 63
        // and passes; 43 gives 59 and fails.
        EXPECT_GE(R.At - Last + Tick, 60u) << "never before its period";
        Last = R.At;
    }
    EXPECT_TRUE(KillTimer(W.Wnd(), 7));
    const std::size_t Got = W.Got.size();
    // Long enough for three more periods of 60 ms, had the timer lived.
    contract::RunFor(200ms);
    EXPECT_EQ(W.Got.size(), Got) << "none after the kill";
    EXPECT_FALSE(KillTimer(W.Wnd(), 7)) << "no such timer any more";
    EXPECT_FALSE(KillTimer(W.Wnd(), 8));
}

TEST_F(TimersContract, SettingAnExistingIdAgainRestartsItWithTheNewPeriod) {
    CONTRACT_CASE();
    TRecordingWindow W;
    ASSERT_NE(SetTimer(W.Wnd(), 1, 150, nullptr), 0u);
    contract::RunFor(100ms);
    const ULONGLONG Again = GetTickCount64();
    ASSERT_NE(SetTimer(W.Wnd(), 1, 150, nullptr), 0u);
    ASSERT_TRUE(contract::RunUntil([&] { return W.Got.size() >= 1; }, 2s));
    // Had the first set stayed in force, the message would come about 50 ms after Again, and 50 +
    // 16 is well under 150.
    EXPECT_GE(W.Got[0].At - Again + Tick, 150u) << "counted from the second set";
    // A shorter period replaces the longer one; still one timer.
    ASSERT_NE(SetTimer(W.Wnd(), 1, 40, nullptr), 0u);
    const ULONGLONG Shorter = GetTickCount64();
    ASSERT_TRUE(contract::RunUntil([&] { return W.Got.size() >= 4; }, 2s));
    // Three more messages at the old period would need 450 ms; at 40 ms they take about 120.
    EXPECT_LT(W.Got[3].At - Shorter, 3 * 150u) << "the new period";
    // Got[0] belongs to the old period, so the first gap between two messages of the new one is
    // that from Got[1] to Got[2].
    for (std::size_t I = 2; I < W.Got.size(); ++I)
        EXPECT_GE(W.Got[I].At - W.Got[I - 1].At + Tick, 40u) << "one timer, not two";
    EXPECT_TRUE(KillTimer(W.Wnd(), 1));
    EXPECT_FALSE(KillTimer(W.Wnd(), 1));
}

TEST_F(TimersContract, IdsAndWindowsHaveTimersOfTheirOwn) {
    CONTRACT_CASE();
    TRecordingWindow A, B;
    ASSERT_NE(SetTimer(A.Wnd(), 1, 30, nullptr), 0u);
    ASSERT_NE(SetTimer(A.Wnd(), 2, 120, nullptr), 0u);
    ASSERT_NE(SetTimer(B.Wnd(), 1, 120, nullptr), 0u);
    ASSERT_TRUE(contract::RunUntil([&] { return A.Count(2) >= 3 && B.Count(1) >= 3; }, 3s));
    // At 30 ms against 120 about four times as many are expected; asking for twice leaves room for
    // late messages.
    EXPECT_GE(A.Count(1), 2 * A.Count(2)) << "a period of its own";
    EXPECT_TRUE(KillTimer(A.Wnd(), 1));
    EXPECT_FALSE(KillTimer(B.Wnd(), 2)) << "B has no timer 2";
    const std::size_t A2 = A.Count(2), B1 = B.Count(1), A1 = A.Count(1);
    // Waiting for the 120 ms timers to fire again gives the killed 30 ms one time to show itself.
    ASSERT_TRUE(contract::RunUntil([&] { return A.Count(2) > A2 && B.Count(1) > B1; }, 2s));
    EXPECT_EQ(A.Count(1), A1) << "killing one timer leaves the others";
}

TEST_F(TimersContract, AHandlerMayKillOrRestartItsOwnTimer) {
    CONTRACT_CASE();
    TRecordingWindow W;
    W.OnTimer = [&](WPARAM Id) {
        if (Id == 1) {
            EXPECT_TRUE(KillTimer(W.Wnd(), 1));
        } else if (W.Count(2) == 1) {
            EXPECT_NE(SetTimer(W.Wnd(), 2, 150, nullptr), 0u);
        }
    };
    ASSERT_NE(SetTimer(W.Wnd(), 1, 20, nullptr), 0u);
    ASSERT_NE(SetTimer(W.Wnd(), 2, 30, nullptr), 0u);
    ASSERT_TRUE(contract::RunUntil([&] { return W.Count(2) >= 2; }, 2s));
    // Shorter than the new 150 ms period, so timer 2 stays at two messages, yet long enough for a
    // surviving 20 ms timer 1 to fire.
    contract::RunFor(100ms);
    EXPECT_EQ(W.Count(1), 1u) << "killed from its own handler";
    std::vector<ULONGLONG> Second;
    for (const TReceipt& R : W.Got)
        if (R.Id == 2)
            Second.push_back(R.At);
    ASSERT_EQ(Second.size(), 2u);
    EXPECT_GE(Second[1] - Second[0] + Tick, 150u) << "restarted from its own handler";
}

TEST_F(TimersContract, AWindowsTimersEndWithIt) {
    CONTRACT_CASE();
    TRecordingWindow W, Other;
    // Copied while the window lives, as Wnd gives null after Destroy.
    const HWND Gone = W.Wnd();
    ASSERT_NE(SetTimer(Gone, 1, 20, nullptr), 0u);
    ASSERT_NE(SetTimer(Other.Wnd(), 1, 20, nullptr), 0u);
    W.Destroy();
    // The other window's messages show that time has passed and that its timer, with the same id,
    // was not taken along.
    ASSERT_TRUE(contract::RunUntil([&] { return Other.Got.size() >= 3; }, 2s));
    EXPECT_FALSE(KillTimer(Gone, 1));
    EXPECT_EQ(SetTimer(Gone, 1, 20, nullptr), 0u) << "no window, no timer";
    EXPECT_TRUE(KillTimer(Other.Wnd(), 1));
}

TEST_F(TimersContract, PeriodsShorterThanTheSystemsShortestAreClamped) {
    CONTRACT_CASE();
    TRecordingWindow W;
    const ULONGLONG Set = GetTickCount64();
    ASSERT_NE(SetTimer(W.Wnd(), 1, 0, nullptr), 0u);
    contract::RunFor(300ms);
    const ULONGLONG Elapsed = GetTickCount64() - Set;
    EXPECT_GE(W.Got.size(), 3u);
    // A run of 300 ms allows 300 / 10 + 1 = 31 messages; the one added covers a message at the
    // edge of the interval.
    EXPECT_LE(W.Got.size(), Elapsed / USER_TIMER_MINIMUM + 1) << "never more often than 10 ms";
}

TEST_F(TimersContract, AThreadBusyForSeveralPeriodsGetsOneMessage) {
    CONTRACT_CASE();
    TRecordingWindow W;
    ASSERT_NE(SetTimer(W.Wnd(), 1, 30, nullptr), 0u);
    // Blocks the thread without running the loop while eight periods of 30 ms go by. The simulated
    // timers list this case as a known deviation.
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(contract::RunUntil([&] { return !W.Got.empty(); }, 1s));
    EXPECT_EQ(W.Got.size(), 1u) << "not one for every period missed";
}

// A timer procedure is a plain function with no place for a context, so its calls are gathered in
// a global that the test clears first.
std::vector<TReceipt> ProcCalls;
void GOMONETS_CALLBACK RecordingProc(HWND, UINT Msg, UINT_PTR Id, DWORD Time) {
    ProcCalls.push_back({Msg, Id, 0, Time});
}

TEST_F(TimersContract, ATimerProcedureIsCalledInTheWindowsPlace) {
    CONTRACT_CASE();
    TRecordingWindow W;
    ProcCalls.clear();
    ASSERT_NE(SetTimer(W.Wnd(), 3, 30, RecordingProc), 0u);
    ASSERT_TRUE(contract::RunUntil([&] { return ProcCalls.size() >= 2; }, 2s));
    EXPECT_TRUE(W.Got.empty()) << "the window gets no WM_TIMER";
    EXPECT_EQ(ProcCalls[0].Msg, WM_TIMER);
    EXPECT_EQ(ProcCalls[0].Id, 3u);
    const DWORD Now = static_cast<DWORD>(GetTickCount64());
    // Both times are cut to 32 bits before subtracting, so the difference stays right when the
    // tick count wraps between them.
    EXPECT_LE(Now - static_cast<DWORD>(ProcCalls.back().At), 1000u) << "the time of the call";
    EXPECT_TRUE(KillTimer(W.Wnd(), 3));
}

} // namespace
