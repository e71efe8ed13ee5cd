// The transport over the system's own sockets and message box, under Wine in a network
// namespace of its own (sockets/win32/in_netns.sh): a start from the address of this host's
// interface sends and hears itself; a start from an address that the host does not have shows
// the box "Server error: -1" for each part, as on Windows, where the binds fail.
#include "net/Multicast.h"
#include "tests/support/Win32Boxes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string OwnAddress() {
    const char* A = std::getenv("GOMONETS_CONTRACT_ADDR");
    return A == nullptr ? "" : A;
}

class Win32AddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (OwnAddress().empty())
            GTEST_SKIP() << "run by in_netns.sh, in a network namespace of its own";
        FWindow = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(FWindow, nullptr);
        Multicast::NotifyWindow = reinterpret_cast<win::HWND>(FWindow);
    }
    void TearDown() override {
        if (FWindow == nullptr)
            return;
        Multicast::StopMulticast();
        ::DestroyWindow(FWindow);
    }
    // Старт from Local: the boxes it showed.
    static std::vector<test::TBox> StartFrom(const std::string& Local) {
        Multicast::LocalAddress = Local;
        return test::BoxesShownBy([] {
            Multicast::InitNetwork();
            Multicast::StartMulticast();
        });
    }

    ::HWND FWindow = nullptr;
};

TEST_F(Win32AddressTest, FromTheHostsOwnAddressItStartsAndHearsWhatItSends) {
    ASSERT_TRUE(StartFrom(OwnAddress()).empty());
    const std::string Sent(195, '\x5a');
    std::vector<char> Heard(2048);
    std::int32_t Got = -1;
    for (int Try = 0; Try < 100 && Got <= 0; ++Try) {
        if (Try % 10 == 0)
            Multicast::SendData(Sent.data(), static_cast<std::int32_t>(Sent.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Got = Multicast::ReceiveData(Heard.data(), static_cast<std::int32_t>(Heard.size()));
    }
    ASSERT_EQ(Got, 195) << "nothing came back over the group";
    EXPECT_EQ(std::string(Heard.data(), 195), Sent);
}

TEST_F(Win32AddressTest, FromAnAddressThatTheHostHasNotTheStartShowsTheServerError) {
    std::string Neighbour = OwnAddress();
    Neighbour = Neighbour.substr(0, Neighbour.rfind('.')) + ".99";
    for (const std::string& Local : {Neighbour, std::string("198.51.100.77"),
                                     Multicast::GroupAddress, std::string("255.255.255.255")}) {
        SCOPED_TRACE(Local);
        // The receive part's bind fails, and then the send part's.
        std::vector<std::string> Texts;
        for (const test::TBox& Box : StartFrom(Local))
            Texts.push_back(Box.Text);
        EXPECT_EQ(Texts, (std::vector<std::string>{"Server error: -1", "Server error: -1"}))
            << "without a box the station would hear and send nothing";
        Multicast::StopMulticast();
    }
}

} // namespace
