// A fresh simulated wave layer for every test, with the messages of exceptions that reach the loop.
#pragma once

#include "audio/WaveFormatBlock.h"
#include "platform/messages/messages.h"
#include "platform/sim/CallLog.h"
#include "platform/wave/sim/SimWave.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::ResetWave();
        sim::Log().Clear();
        win::SetMessageExceptionHandler(
            [this](const std::exception& E) { LoopErrors.push_back(E.what()); });
    }

    void TearDown() override {
        test::ProcessPostedMessages();
        win::SetMessageExceptionHandler(nullptr);
    }

    // The wave calls made since the last Take.
    static Calls Take() { return sim::Log().Take(); }

    // What reached the message loop's error display.
    std::vector<std::string> LoopErrors;
};

// The message of the exception of type E that F raises, or "" when it raises none.
template <typename E, typename F> std::string RaisedBy(F&& Action) {
    try {
        Action();
    } catch (const E& Error) {
        return Error.what();
    }
    return "";
}
