// The Win32 window as the program makes it, on a real display under the simulated devices and
// sockets: its controls against the form table that the Qt window is held to as well, the keys,
// the buttons and counters, the tray, the link label and the error display.
#include "app/form/Unit1Form.h"
#include "app/win32/Unit1.h"
#include "net/Multicast.h"
#include "platform/forms/win32/WideText.h"
#include "platform/sim/CallLog.h"
#include "platform/sockets/sim/SimWinsock.h"
#include "platform/wave/sim/SimWave.h"
#include "tests/support/Win32Boxes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

::HWND Sys(win::HWND Wnd) {
    // The form and its controls hand out win::HWND, while every call in these tests goes to the
    // system's own API, so handles cross over here and nowhere else but in Form() and
    // ControlNamed(), which use it.
    return reinterpret_cast<::HWND>(Wnd);
}

std::string TextOf(::HWND Wnd) {
    // One character more than the length, because GetWindowTextW counts the terminator in the size
    // it is given. For "OK" the buffer has 3 characters, the call returns 2, and the resize cuts
    // the terminator off again so that comparisons hold.
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Wnd)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Wnd, Text.data(), static_cast<int>(Text.size()))));
    return win::Narrow(Text);
}

std::string ClassOf(::HWND Wnd) {
    // GetClassNameW cuts a longer name to 63 characters and a terminator. The names compared here
    // are far shorter, and a failed call leaves an empty name that matches none of them.
    wchar_t Class[64] = {};
    ::GetClassNameW(Wnd, Class, 64);
    return win::Narrow(Class);
}

// Gives the window class that a row of the form table must turn into. Both label classes leave the
// switch and share the last return, so a class added to the enum without a case is expected to be
// a "Static" too.
const char* SystemClass(form::TControlClass Class) {
    switch (Class) {
    case form::TControlClass::TButton:
        return "Button";
    case form::TControlClass::TEdit:
        return "Edit";
    case form::TControlClass::TComboBox:
        return "ComboBox";
    case form::TControlClass::TLabel:
    case form::TControlClass::TProUrlLabel:
        break;
    }
    return "Static";
}

// A table colour with the clSystemColor bit holds a system colour's index in its low byte: 0x0F
// there means GetSysColor(15), the button face. Without the bit the value is already a COLORREF
// and is compared as it stands.
COLORREF Resolved(form::TColor Color) {
    return (Color & form::clSystemColor) != 0 ? ::GetSysColor(static_cast<int>(Color & 0xFF))
                                              : Color;
}

// The rows stay in the table's order. A test that needs them by name or by tab order sorts a copy.
const std::vector<form::TControlDesc>
    Controls(form::Form1Controls, form::Form1Controls + form::Form1Description.ControlCount);

using test::BoxShownBy;

// The form storage's file: the program's name in the Windows directory.
std::string SettingsFile() {
    char Directory[MAX_PATH] = {};
    ::GetWindowsDirectoryA(Directory, MAX_PATH);
    // The base name is written out here, so it has to stay the same as that of the test program.
    // Otherwise SetUp would delete a file that the form does not use, and the saved texts would
    // not be found.
    return std::string(Directory) + "\\win32_window_test.INI";
}

std::string SettingsText() {
    std::string Text;
    // Opened in binary so that the "\r\n" line ends, which the tests look for, come through
    // unchanged. A missing file gives an empty string, and the searches in it then fail.
    if (FILE* F = std::fopen(SettingsFile().c_str(), "rb")) {
        char Buffer[4096];
        for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;)
            Text.append(Buffer, N);
        std::fclose(F);
    }
    return Text;
}

// The application object, Form1, the simulated devices and sockets, the call log and the settings
// file are shared by all tests of the program. Both SetUp and TearDown clear them, so a test
// neither depends on the one before it nor on how that one ended.
class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test's window opens as the first start of the program.
        ::DeleteFileA(SettingsFile().c_str());
        sim::ResetWave();
        sim::ResetSockets();
        sim::Log().Clear();
        win::Application->Initialize();
        win::Application->SetTitle("Гомонец");
        win::Application->CreateForm(Form1);
        // Stops here when no form was made, since the next line already goes through the pointer.
        ASSERT_NE(Form1, nullptr);
        Form1->Show();
        Pump();
    }

    void TearDown() override {
        Multicast::StopMulticast(); // no call carries over into the next test
        // The application ends before the settings file is deleted, so anything written on the way
        // out is removed as well.
        win::Application->Finalize();
        ::DeleteFileA(SettingsFile().c_str());
        sim::ResetWave();
        sim::ResetSockets();
        sim::Log().Clear();
    }

    // The program ended and started again.
    static void Restart() {
        // Only the form is made anew; the application object goes on, and the settings file is
        // left alone, unlike in SetUp, since it is what carries the state over. Window handles
        // taken before this call are no longer good: ask Form() and ControlNamed() again.
        win::Application->DestroyForms();
        win::Application->CreateForm(Form1);
        Form1->Show();
        Pump();
    }

    // The program's own loop, keys through the dialog handling included.
    static void Pump() {
        // Several rounds, because handling one message can post another. The number is fixed, so
        // the test goes on however much is queued.
        for (int Round = 0; Round < 8; ++Round)
            win::Application->ProcessMessages();
    }
    // The window manager answers a minimising or a restoring in its own time, and Wine passes
    // its answer on as the window's own minimising or restoring: long enough for it to come.
    static void Settle() {
        // Runs for the full 300 ms with no early end, since a late answer cannot be told from
        // none. Each wait ends after 20 ms or as soon as a message comes, and the queue is then
        // worked off.
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < Until) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
    }
    static ::HWND Form() { return Sys(Form1->Handle()); }
    static ::HWND ControlNamed(const char* Name) { return Sys(Form1->FindControl(Name)); }
    // Looks a window up in the form table by its handle. A window that no row describes gives "?",
    // which makes the list comparisons fail and shows that a stray window was met.
    static std::string NameOf(::HWND Wnd) {
        for (const form::TControlDesc& C : Controls)
            if (ControlNamed(C.Name) == Wnd)
                return C.Name;
        return "?";
    }
    // A key as the system queues it for the focused control.
    static void Key(WPARAM VirtualKey) {
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, VirtualKey, 1);
        ::PostMessageW(::GetFocus(), WM_KEYUP, VirtualKey, 1 | (3u << 30));
        // Both messages are in the queue before either is handled, so the press and the release go
        // to the same window even when the key moves the focus.
        Pump();
    }
    // Looks for a call whose log line begins with Prefix, so a bare function name matches whatever
    // its arguments. It searches everything since the log was last cleared: clear it first where
    // an earlier call of the same name would count.
    static bool Logged(const std::string& Prefix) {
        const auto& Calls = sim::Log().Calls();
        return std::any_of(Calls.begin(), Calls.end(),
                           [&](const std::string& C) { return C.rfind(Prefix, 0) == 0; });
    }
};

TEST_F(Win32WindowTest, FormIsWhatItsTableDescribesAtItsDesignedPlaceOnTop) {
    // Where the window manager has framed and placed it, as the system then reports it.
    Settle();
    const form::TFormDesc& D = form::Form1Description;
    EXPECT_EQ(Form1->Name(), D.Name);
    EXPECT_EQ(TextOf(Form()), D.Caption);
    RECT Client;
    ::GetClientRect(Form(), &Client);
    EXPECT_EQ(Client.right, D.ClientWidth);
    EXPECT_EQ(Client.bottom, D.ClientHeight);
    RECT Frame;
    ::GetWindowRect(Form(), &Frame);
    EXPECT_EQ(Frame.left, 192);
    EXPECT_EQ(Frame.top, 109);
    const LONG_PTR Style = ::GetWindowLongPtrW(Form(), GWL_STYLE);
    EXPECT_EQ((Style & WS_THICKFRAME) != 0, D.Sizeable);
    EXPECT_EQ(Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU), WS_MINIMIZEBOX | WS_SYSMENU);
    EXPECT_NE(::GetWindowLongPtrW(Form(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(Win32WindowTest, EveryControlIsWhatItsRowDescribes) {
    std::vector<std::string> Children;
    for (::HWND C = ::GetWindow(Form(), GW_CHILD); C != nullptr; C = ::GetWindow(C, GW_HWNDNEXT))
        Children.push_back(NameOf(C));
    std::sort(Children.begin(), Children.end());
    std::vector<std::string> Described;
    for (const form::TControlDesc& C : Controls)
        Described.push_back(C.Name);
    std::sort(Described.begin(), Described.end());
    EXPECT_EQ(Children, Described) << "every child described, every row made once";

    HDC Screen = ::GetDC(nullptr);
    const int PixelsPerInch = ::GetDeviceCaps(Screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, Screen);
    for (const form::TControlDesc& C : Controls) {
        SCOPED_TRACE(C.Name);
        ::HWND W = ControlNamed(C.Name);
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(ClassOf(W), SystemClass(C.Class));

        RECT R;
        ::GetWindowRect(W, &R);
        ::MapWindowPoints(nullptr, Form(), reinterpret_cast<POINT*>(&R), 2);
        EXPECT_EQ(R.left, C.Left);
        EXPECT_EQ(R.top, C.Top);
        if (C.AutoSize) {
            // Sized to its text in Wine's stand-in for the font, and half a character more.
            EXPECT_NEAR(R.right - R.left, C.Width, 6);
            EXPECT_NEAR(R.bottom - R.top, C.Height, 1);
        } else {
            EXPECT_EQ(R.right - R.left, C.Width);
            EXPECT_EQ(R.bottom - R.top, C.Height); // a combo box closed
        }
        EXPECT_EQ(TextOf(W), C.Caption);

        LOGFONTW Font{};
        ASSERT_NE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(W, WM_GETFONT, 0, 0)),
                               sizeof Font, &Font),
                  0);
        EXPECT_EQ(win::Narrow(Font.lfFaceName), C.Font.Name);
        EXPECT_EQ(Font.lfHeight, -::MulDiv(C.Font.Size, PixelsPerInch, 72));
        EXPECT_EQ(Font.lfWeight >= FW_BOLD, (C.Font.Style & form::fsBold) != 0);
        EXPECT_EQ(Font.lfItalic != 0, (C.Font.Style & form::fsItalic) != 0);
        EXPECT_EQ(Font.lfUnderline != 0, (C.Font.Style & form::fsUnderline) != 0);
        EXPECT_EQ(Font.lfStrikeOut != 0, (C.Font.Style & form::fsStrikeOut) != 0);

        if (C.Class == form::TControlClass::TLabel ||
            C.Class == form::TControlClass::TProUrlLabel) {
            // The colour the form gives the label when it paints.
            HDC DC = ::CreateCompatibleDC(nullptr);
            ::SendMessageW(Form(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(DC),
                           reinterpret_cast<LPARAM>(W));
            EXPECT_EQ(::GetTextColor(DC), Resolved(C.Color));
            ::DeleteDC(DC);
        }
        EXPECT_EQ((::GetWindowLongPtrW(W, GWL_STYLE) & WS_TABSTOP) != 0, C.TabOrder >= 0);

        std::vector<std::string> Items;
        bool Editable = false;
        if (C.Class == form::TControlClass::TComboBox) {
            const auto Count = ::SendMessageW(W, CB_GETCOUNT, 0, 0);
            for (LRESULT I = 0; I < Count; ++I) {
                std::wstring Item(
                    static_cast<std::size_t>(::SendMessageW(W, CB_GETLBTEXTLEN, I, 0)) + 1, L'\0');
                Item.resize(static_cast<std::size_t>(
                    ::SendMessageW(W, CB_GETLBTEXT, I, reinterpret_cast<LPARAM>(Item.data()))));
                Items.push_back(win::Narrow(Item));
            }
            Editable = (::GetWindowLongPtrW(W, GWL_STYLE) & 3) == CBS_DROPDOWN;
        }
        EXPECT_EQ(Items, std::vector<std::string>(C.Items, C.Items + C.ItemCount));
        EXPECT_EQ(Editable, C.Editable);
    }
    EXPECT_EQ(Form1->ProUrlLabel1->URL(), "../share/gomonets/gomonets.html");
}

TEST_F(Win32WindowTest, TabGoesThroughTheControlsInTheTablesTabOrderAndRoundAgain) {
    std::vector<form::TControlDesc> Stops;
    std::copy_if(Controls.begin(), Controls.end(), std::back_inserter(Stops),
                 [](const form::TControlDesc& C) { return C.TabOrder >= 0; });
    std::sort(Stops.begin(), Stops.end(),
              [](const auto& A, const auto& B) { return A.TabOrder < B.TabOrder; });
    ASSERT_GE(Stops.size(), 2u);
    std::vector<std::string> Expected;
    for (const form::TControlDesc& C : Stops)
        Expected.push_back(C.Name);
    Expected.push_back(Stops.front().Name);

    // The window manager's activation comes in its own time; a focus set before it is lost.
    ::SetForegroundWindow(Form());
    Settle();
    ::SetFocus(ControlNamed(Stops.front().Name));
    std::vector<std::string> Visited{NameOf(::GetFocus())};
    for (std::size_t I = 0; I < Stops.size(); ++I) {
        Key(VK_TAB);
        // The combo box's own text field has the focus inside the box.
        ::HWND Focus = ::GetFocus();
        if (Focus != nullptr && ::GetParent(Focus) != Form())
            Focus = ::GetParent(Focus);
        Visited.push_back(NameOf(Focus));
    }
    EXPECT_EQ(Visited, Expected);
}

// What a screen reader hears for each child, as Windows' accessibility works it out from the
// window order: a box by the static text just before it, any other control by its own text.
TEST_F(Win32WindowTest, EveryControlIsReadByItsAccessibleName) {
    std::vector<::HWND> Order;
    for (::HWND C = ::GetWindow(Form(), GW_CHILD); C != nullptr; C = ::GetWindow(C, GW_HWNDNEXT))
        Order.push_back(C);
    for (const form::TControlDesc& C : Controls) {
        SCOPED_TRACE(C.Name);
        if (C.AccessibleName == nullptr)
            continue;
        const auto At = std::find(Order.begin(), Order.end(), ControlNamed(C.Name));
        ASSERT_NE(At, Order.end());
        if (NamedByALabel(C.Class)) {
            ASSERT_NE(At, Order.begin()) << "no label before it";
            EXPECT_EQ(ClassOf(*(At - 1)), "Static") << NameOf(*(At - 1));
            EXPECT_EQ(TextOf(*(At - 1)), C.AccessibleName);
        } else {
            EXPECT_EQ(TextOf(*At), C.AccessibleName);
        }
    }
}

TEST(AccessibleNames, ADescriptionIsReadAsDescribedOnlyWhereEachNameHasItsText) {
    using form::TControlClass;
    const auto Row = [](TControlClass Class, const char* Caption, const char* Name) {
        form::TControlDesc D{};
        D.Class = Class;
        D.Caption = Caption;
        D.AccessibleName = Name;
        return D;
    };
    const form::TControlDesc Port = Row(TControlClass::TLabel, "Порт", nullptr);
    const form::TControlDesc Host = Row(TControlClass::TLabel, "Хост", nullptr);
    const form::TControlDesc PortBox = Row(TControlClass::TEdit, "15382", "Порт");
    const form::TControlDesc HostBox = Row(TControlClass::TComboBox, "", "Хост");
    const std::vector<std::pair<std::vector<form::TControlDesc>, bool>> Cases = {
        {{PortBox, Host, Port, HostBox}, true}, // a label may come anywhere in the table
        {{PortBox, Host}, false},               // no label says "Порт"
        {{Port, PortBox, Row(TControlClass::TEdit, "", "Порт")}, false}, // one label, two boxes
        {{Row(TControlClass::TButton, "Старт", "Начать")}, false},       // read as "Старт"
        {{Row(TControlClass::TButton, "Старт", "Старт"), Row(TControlClass::TEdit, "", nullptr)},
         true},
    };
    for (const auto& [Table, Read] : Cases)
        EXPECT_EQ(NamesReadAsDescribed(Table.data(), static_cast<int>(Table.size())), Read)
            << Table.size() << " rows, first " << Table.front().Caption;
}

// What the form storage follows: each moment of the form's life once, and only then.
TEST_F(Win32WindowTest, HooksFollowTheFormsLife) {
    std::vector<std::string> Seen;
    win::TFormHooks Hooks;
    // Records "shown" instead of the hook's name if the window is already visible, so the final
    // comparison also checks that the hook comes before the showing. Destroying checks in the same
    // way that the controls still exist.
    Hooks.BeforeShow = [&] { Seen.push_back(::IsWindowVisible(Form()) ? "shown" : "BeforeShow"); };
    Hooks.CloseAllowed = [&] { Seen.push_back("CloseAllowed"); };
    Hooks.SessionEnding = [&] { Seen.push_back("SessionEnding"); };
    Hooks.Destroying = [&] {
        Seen.push_back(::IsWindow(ControlNamed("Edit1")) ? "Destroying" : "controls gone");
    };
    // The form is given a pointer, so Hooks and Seen must live until DestroyForms below has called
    // the last hook. No assertion in between may leave the test early, which is why they are all
    // EXPECTs.
    Form1->AddHooks(&Hooks);
    // SetUp showed the form before the hooks were added; hiding it gives the next Show something
    // to do.
    Form1->Hide();
    Form1->Show();
    Form1->Show(); // already shown: no second BeforeShow
    EXPECT_EQ(::SendMessageW(Form(), WM_QUERYENDSESSION, 0, 0), TRUE);
    ::SendMessageW(Form(), WM_ENDSESSION, FALSE, 0); // another program refused: goes on
    ::SendMessageW(Form(), WM_ENDSESSION, TRUE, 0);
    ::SendMessageW(Form(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(Form()));
    // PM_REMOVE takes the quit message out of the thread's queue, where it would otherwise wait
    // for a later loop.
    MSG Quit;
    EXPECT_TRUE(::PeekMessageW(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the main form's close ends the loop";
    win::Application->DestroyForms();
    // Four entries for the whole sequence: the second Show, the query and the refused session end
    // must add none.
    EXPECT_EQ(Seen, (std::vector<std::string>{"BeforeShow", "SessionEnding", "CloseAllowed",
                                              "Destroying"}));
}

TEST_F(Win32WindowTest, TextsAndPlaceComeBackAtTheNextStartAndTheTrayToo) {
    Form1->Edit1->SetText("10.1.2.3");
    Form1->ComboBox1->SetText("224.2.0.1");
    ::SetWindowPos(Form(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SendMessageW(Form(), WM_CLOSE, 0, 0); // the close saves
    // Taken out of the queue so that the loop run by Restart does not meet it.
    MSG Quit;
    ::PeekMessageW(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    const std::string Saved = SettingsText();
    EXPECT_NE(Saved.find("[Set]\r\n"), std::string::npos) << Saved;
    EXPECT_NE(Saved.find("Edit1_Text=10.1.2.3\r\n"), std::string::npos) << Saved;
    EXPECT_NE(Saved.find("ComboBox1_Text=224.2.0.1\r\n"), std::string::npos) << Saved;

    Restart();
    EXPECT_EQ(Form1->Edit1->Text(), "10.1.2.3");
    EXPECT_EQ(Form1->ComboBox1->Text(), "224.2.0.1");
    RECT Frame;
    ::GetWindowRect(Form(), &Frame);
    EXPECT_EQ(Frame.left, 300);
    EXPECT_EQ(Frame.top, 200);
    RECT Client;
    ::GetClientRect(Form(), &Client);
    EXPECT_EQ(Client.right, form::Form1Description.ClientWidth) << "a fixed size stays";
    EXPECT_TRUE(::IsWindowVisible(Form()));

    // Ended while in the tray (the session's end, a kill after it): the next start goes there.
    ASSERT_TRUE(Form1->CoolTrayIcon1->InTray());
    ::SendMessageW(Form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The minimising has to be complete before the form is destroyed, as the next start depends on
    // it. No WM_CLOSE is sent this time, so what brings the form back in the tray was not saved by
    // a close.
    Settle();
    Restart();
    EXPECT_FALSE(::IsWindowVisible(Form()));
    EXPECT_TRUE(win::Application->Minimized());
    // And back from it at a click, where it was.
    ::SendMessageW(Sys(Form1->CoolTrayIcon1->Handle()), TCoolTrayIcon::WM_TRAYNOTIFY, 1,
                   WM_LBUTTONUP);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(Form()));
    EXPECT_FALSE(::IsIconic(Form()));
    ::GetWindowRect(Form(), &Frame);
    EXPECT_EQ(Frame.left, 300);
    EXPECT_EQ(Frame.top, 200);
    EXPECT_EQ(Form1->Edit1->Text(), "10.1.2.3");
}

TEST_F(Win32WindowTest, EnterPressesTheFocusedButtonAndTheCountersAreCaptions) {
    ::SetForegroundWindow(Form());
    Form1->Edit1->SetText("10.0.0.5");
    Form1->ComboBox1->SetText("239.1.2.3"); // not among the items
    Form1->Button1->SetFocus();
    Key(VK_RETURN);
    // An ASSERT, because the datagrams and buffers below need the started session and its socket.
    ASSERT_TRUE(Logged("waveInStart")) << "Старт pressed";
    EXPECT_TRUE(Logged("bind(s1, 10.0.0.5:15382, 16)"));
    EXPECT_TRUE(Logged("setsockopt(s1, 0, 5, 239.1.2.3/10.0.0.5, 8)"));

    // Label2 shows a running total of bytes: 2048 first, unchanged by the empty datagram, then
    // 2048 + 195 = 2243.
    for (const auto& [Datagram, After] : std::vector<std::pair<std::string, const char*>>{
             {std::string(2048, 'x'), "2048"}, {"", "2048"}, {std::string(195, 'y'), "2243"}}) {
        ASSERT_TRUE(sim::Arrive(Multicast::RecvSocket, Datagram));
        Pump();
        EXPECT_EQ(Form1->Label2->Text(), After);
    }
    // What the station sends, it hears itself as well.
    const std::vector<char> Block(195, '\x11');
    // Each full buffer of 195 bytes is sent and comes back. Label1 goes 195, 390, while Label2
    // goes on from 2243 to 2438 and 2633.
    for (const auto& [Sent, Received] : {std::pair{"195", "2438"}, std::pair{"390", "2633"}}) {
        ASSERT_TRUE(sim::FillCaptureBuffer(Block.data(), 195));
        Pump();
        EXPECT_EQ(Form1->Label1->Text(), Sent);
        EXPECT_EQ(Form1->Label2->Text(), Received);
    }
    EXPECT_EQ(sim::Sent().size(), 2u);

    // Cleared so that the waveInClose found below can only come from the second button.
    sim::Log().Clear();
    Form1->Button2->SetFocus();
    Key(VK_RETURN);
    EXPECT_TRUE(Logged("waveInClose")) << "Стоп pressed";
    EXPECT_TRUE(sim::OpenSockets().empty());
}

TEST_F(Win32WindowTest, MinimisingHidesInTheTrayAndAClickOnTheIconBringsTheWindowBack) {
    ASSERT_TRUE(Form1->CoolTrayIcon1->InTray()) << "the test runs with a tray host";
    // Hands the icon's window the notification directly, with the mouse message in lParam, so the
    // test needs no pointer and no place of the icon on the screen.
    const auto TrayMouse = [](UINT Mouse) {
        ::SendMessageW(Sys(Form1->CoolTrayIcon1->Handle()), TCoolTrayIcon::WM_TRAYNOTIFY, 1, Mouse);
        Pump();
    };
    // The second round repeats everything after the taskbar was announced anew, which also shows
    // that coming back once leaves the form able to go to the tray again.
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        if (Round == 1) {
            // As after Explorer's restart: the icon goes into the new taskbar.
            ::SendMessageW(Sys(Form1->CoolTrayIcon1->Handle()),
                           ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
            ASSERT_TRUE(Form1->CoolTrayIcon1->InTray());
        }
        ::SendMessageW(Form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        Settle();
        EXPECT_FALSE(::IsWindowVisible(Form()));
        EXPECT_TRUE(win::Application->Minimized());
        EXPECT_TRUE(::IsIconic(Form())) << "what the settings store";
        // Only the release is a click: a press, or a double click's second press, is none.
        TrayMouse(WM_LBUTTONDOWN);
        TrayMouse(WM_LBUTTONDBLCLK);
        EXPECT_FALSE(::IsWindowVisible(Form()));
        TrayMouse(WM_LBUTTONUP);
        EXPECT_TRUE(::IsWindowVisible(Form()));
        EXPECT_FALSE(::IsIconic(Form()));
        EXPECT_FALSE(win::Application->Minimized());
        RECT Frame;
        ::GetWindowRect(Form(), &Frame);
        // The window is back at the place it opened at: hiding and restoring must not move it.
        EXPECT_EQ(Frame.left, 192);
        EXPECT_EQ(Frame.top, 109);
    }
}

TEST_F(Win32WindowTest, WithoutTheIconMinimisingLeavesTheWindowOnTheTaskbar) {
    // With no icon there would be nothing to click to get the window back, so minimising must
    // leave it visible to the system, only iconic.
    Form1->CoolTrayIcon1->SetIconVisible(false);
    ::SendMessageW(Form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Settle();
    EXPECT_TRUE(::IsWindowVisible(Form()));
    EXPECT_TRUE(::IsIconic(Form()));
    ::SendMessageW(Form(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Settle();
    EXPECT_FALSE(::IsIconic(Form()));
    EXPECT_FALSE(win::Application->Minimized());
}

TEST_F(Win32WindowTest, LinkLabelShowsTheHandAndSaysWhenItsPageCannotBeOpened) {
    ::HWND Link = Sys(Form1->ProUrlLabel1->Handle());
    EXPECT_EQ(Form1->ProUrlLabel1->Color(), 0x00FF0000u);
    ::SendMessageW(Link, WM_SETCURSOR, reinterpret_cast<WPARAM>(Link), HTCLIENT);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649) /* IDC_HAND */));

    // Pressed, then released away from it: nothing opens and the colour comes back.
    ::SendMessageW(Link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(Form1->ProUrlLabel1->Color(), TProUrlLabel::PressedColor);
    ::SendMessageW(Link, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    EXPECT_EQ(Form1->ProUrlLabel1->Color(), 0x00FF0000u);

    // The page lies beside the program's directory, where this test's build has none.
    std::wstring Program(MAX_PATH, L'\0');
    Program.resize(::GetModuleFileNameW(nullptr, Program.data(), MAX_PATH));
    std::string Expected = win::Narrow(Program);
    Expected.resize(Expected.find_last_of('\\'));
    Expected.resize(Expected.find_last_of('\\') + 1);
    Expected += "share\\gomonets\\gomonets.html";
    EXPECT_EQ(Form1->ProUrlLabel1->Target(), Expected);
    std::replace(Expected.begin(), Expected.end(), '\\', '/');

    const auto Box = BoxShownBy([&] {
        ::SendMessageW(Link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(Link, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    });
    ASSERT_TRUE(Box.has_value());
    EXPECT_EQ(Box->Title, "Гомонец");
    EXPECT_EQ(Box->Text, "The address file:///" + Expected + " could not be opened.");
    EXPECT_EQ(Form1->ProUrlLabel1->Color(), TProUrlLabel::VisitedColor);
}

TEST_F(Win32WindowTest, ErrorDisplayIsOneBoxTitledWithTheApplicationWithTheFullStopRule) {
    // Whether a full stop is added depends on how the last character sorts against '.', which is
    // 0x2E. '?' is 0x3F and gets one, ')' is 0x29 and gets none, '.' itself is equal and gets
    // none; letters, Latin or Cyrillic, sort after it.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"Unable to write to gomonets.INI", "Unable to write to gomonets.INI."},
        {"Already ends.", "Already ends."},
        {"Why?", "Why?."},                                        // '?' sorts after '.'
        {"Server error: -1 (10048)", "Server error: -1 (10048)"}, // ')' sorts before it
        {"Нет звука", "Нет звука."}, // shown in Cyrillic, whatever the code page
    };
    for (const auto& [Message, Shown] : Cases) {
        SCOPED_TRACE(Message);
        const auto Box =
            BoxShownBy([&] { win::Application->ShowException(win::Exception(Message)); });
        ASSERT_TRUE(Box.has_value());
        EXPECT_EQ(Box->Title, "Гомонец");
        EXPECT_EQ(Box->Text, Shown);
        EXPECT_EQ(Box->Buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(Box->ErrorIcon);
    }
}

TEST_F(Win32WindowTest, AnExceptionInAHandlerGoesToTheErrorDisplayAndTheLoopGoesOn) {
    // Старт with no capture device: the component's own error, in the standard box.
    sim::Log().Script("waveInOpen", 6); // MMSYSERR_NODRIVER
    // SendMessageW runs the click's handler before it returns, so the box opens and is closed
    // within Action. The button is named by its handle in lParam; the control number is left at 0.
    const auto Box = BoxShownBy([] {
        ::SendMessageW(Form(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Sys(Form1->Button1->Handle())));
    });
    ASSERT_TRUE(Box.has_value());
    EXPECT_EQ(Box->Title, "Гомонец");
    EXPECT_NE(Box->Text.find("A suitable driver is not available"), std::string::npos) << Box->Text;
    // The exception ended only the handler: the form is still there after its box was closed.
    EXPECT_TRUE(::IsWindowVisible(Form()));
}

TEST_F(Win32WindowTest, TheTrayTipTellsWhoIsHeard) {
    EXPECT_EQ(Form1->CoolTrayIcon1->Hint(), "Гомонец");
    Form1->Edit1->SetText("10.0.0.5");
    ::SendMessageW(Sys(Form1->Button1->Handle()), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(Form1->CoolTrayIcon1->Hint(), "Гомонец: других станций не слышно");
    ASSERT_TRUE(sim::Arrive(Multicast::RecvSocket, std::string(195, 'y'), "10.0.0.9:40000"));
    Pump();
    EXPECT_EQ(Form1->CoolTrayIcon1->Hint(), "Гомонец: слышно станций: 1");
    ::SendMessageW(Sys(Form1->Button2->Handle()), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(Form1->CoolTrayIcon1->Hint(), "Гомонец");
}

} // namespace
