// The main window made as the program makes it, over the simulated devices, sockets and box.
#pragma once

#include "app/qt/Unit1.h"
#include "net/Multicast.h"
#include "platform/forms/forms.h"
#include "platform/msgbox/sim/SimMsgBox.h"
#include "platform/sim/CallLog.h"
#include "platform/sockets/sim/SimWinsock.h"
#include "platform/timers/sim/SimTimers.h"
#include "platform/wave/sim/SimWave.h"
#include "tests/support/EventLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace test {

using Calls = std::vector<std::string>;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The form storage's file goes here, never into the user's own settings.
        ASSERT_TRUE(Config.isValid());
        setenv("XDG_CONFIG_HOME", Config.path().toUtf8().constData(), 1);
        sim::ResetWave();
        sim::ResetSockets();
        sim::ResetTimers();
        sim::Log().Clear();
        Multicast::LocalAddress = "169.254.146.31";
        Multicast::GroupAddress = "224.0.2.1";
        win::Application->Initialize();
        win::Application->SetTitle("Гомонец");
        win::Application->CreateForm(Form1);
    }

    void TearDown() override {
        sim::SetMessageBoxHook(nullptr);
        Multicast::StopMulticast(); // no call carries over into the next test
        win::Application->Finalize();
        unsetenv("XDG_CONFIG_HOME");
        sim::ResetWave();
        sim::ResetSockets();
        sim::Log().Clear();
    }

    // The calls of the log since the last Take whose names are among Names, in order.
    static Calls Take(std::initializer_list<const char*> Names) {
        Calls Out;
        for (const std::string& Call : sim::Log().Take())
            for (const char* Name : Names)
                if (Call.compare(0, Call.find('('), Name) == 0)
                    Out.push_back(Call);
        return Out;
    }

    // The error display's box, as the simulated box records it.
    static std::string ErrorBox(const std::string& Text) {
        char Owner[24];
        std::snprintf(Owner, sizeof Owner, "0x%zx", reinterpret_cast<std::size_t>(Form1->Handle()));
        return "MessageBoxA(" + std::string(Owner) + ", \"" + Text + "\", \"Гомонец\", 0x10)";
    }

    QTemporaryDir Config;
};

} // namespace test
