// The main of every test program of the Windows build: the hidden windows need nothing set up,
// only the thread's message loop, which the tests pump themselves (EventLoop.h).
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
