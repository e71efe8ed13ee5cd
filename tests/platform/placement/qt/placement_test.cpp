// Window placement over Qt on the offscreen screen (800 x 800, no panels, a frame of 2 pixels
// round a window once shown): a record reads back as it was set, the show commands, the
// refusals, and the screen's metrics.
#include "platform/forms/forms.h"
#include "platform/placement/placement.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using win::RECT;
using win::WINDOWPLACEMENT;

// Copies the edges into a tuple in the order left, top, right, bottom, so one EXPECT_EQ compares
// the whole rectangle and can be given a plain make_tuple.
auto Tie(const RECT& R) {
    return std::make_tuple(R.left, R.top, R.right, R.bottom);
}

// Builds a record with the right length, without which SetWindowPlacement refuses it. Normal holds
// edges, not a size: {300, 200, 541, 464} is a window of 241 by 264 at (300, 200). The minimised
// and maximised positions start as (-1, -1), the values that a new form reports.
WINDOWPLACEMENT Record(win::UINT ShowCmd, RECT Normal, win::UINT Flags = 0) {
    WINDOWPLACEMENT P{};
    P.length = sizeof P;
    P.flags = Flags;
    P.showCmd = ShowCmd;
    P.ptMinPosition = {-1, -1};
    P.ptMaxPosition = {-1, -1};
    P.rcNormalPosition = Normal;
    return P;
}

class PlacementTest : public ::testing::Test {
protected:
    // A form of the main window's fixed size at its designed place, never shown yet.
    std::unique_ptr<win::TForm> MakeForm(bool Fixed) {
        auto Form = std::make_unique<win::TForm>(nullptr);
        // Both kinds start at 241 by 264 and differ only in whether a placement may change that
        // size.
        if (Fixed)
            Form->setFixedSize(241, 264);
        else
            Form->resize(241, 264);
        Form->move(192, 109);
        return Form;
    }

    static WINDOWPLACEMENT Get(const win::TForm& Form) {
        WINDOWPLACEMENT P{};
        // The length has to be filled in before the call, since GetWindowPlacement refuses a
        // record whose length is wrong.
        P.length = sizeof P;
        EXPECT_EQ(win::GetWindowPlacement(Form.Handle(), &P), win::TRUE);
        return P;
    }
};

TEST_F(PlacementTest, HiddenWindowMovesWithoutShowingAndReadsBackWhatWasSet) {
    auto Form = MakeForm(true);
    WINDOWPLACEMENT P = Get(*Form);
    EXPECT_EQ(P.flags, 0u);
    EXPECT_EQ(P.showCmd, win::SW_SHOWNORMAL) << "hidden is no show state of its own";
    EXPECT_EQ(std::tie(P.ptMinPosition.x, P.ptMinPosition.y), std::make_tuple(-1, -1));
    EXPECT_EQ(std::tie(P.ptMaxPosition.x, P.ptMaxPosition.y), std::make_tuple(-1, -1));
    // The right and bottom edges are position plus size: 192 + 241 = 433 and 109 + 264 = 373.
    EXPECT_EQ(Tie(P.rcNormalPosition), std::make_tuple(192, 109, 433, 373));

    // The record asks for 600 by 500, but the form's size is fixed, so only the corner is taken.
    // The rectangle then reads back as 300 + 241 = 541 and 200 + 264 = 464 rather than 900 and
    // 700.
    WINDOWPLACEMENT Set = Record(win::SW_HIDE, {300, 200, 900, 700}, win::WPF_SETMINPOSITION);
    Set.ptMinPosition = {5, 6};
    // No flag speaks for the maximised position, yet it is stored; the uneven (-1, -2) tells it
    // from the (-1, -1) of a new form.
    Set.ptMaxPosition = {-1, -2};
    ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->frameGeometry(), QRect(300, 200, 241, 264)) << "a fixed size stays";
    P = Get(*Form);
    EXPECT_EQ(std::tie(P.ptMinPosition.x, P.ptMinPosition.y), std::make_tuple(5, 6));
    EXPECT_EQ(std::tie(P.ptMaxPosition.x, P.ptMaxPosition.y), std::make_tuple(-1, -2));
    EXPECT_EQ(Tie(P.rcNormalPosition), std::make_tuple(300, 200, 541, 464));

    // The minimised position counts only with its flag.
    Set = Record(win::SW_HIDE, {300, 200, 541, 464});
    // This record carries no WPF_SETMINPOSITION, so (7, 8) is ignored and the (5, 6) set earlier
    // stays.
    Set.ptMinPosition = {7, 8};
    ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
    P = Get(*Form);
    EXPECT_EQ(std::tie(P.ptMinPosition.x, P.ptMinPosition.y), std::make_tuple(5, 6));
}

TEST_F(PlacementTest, SizeableWindowTakesTheSizeUpToTheScreens) {
    auto Form = MakeForm(false);
    // The size comes from the edges: 410 - 10 = 400 wide and 320 - 20 = 300 high.
    WINDOWPLACEMENT Set = Record(win::SW_HIDE, {10, 20, 410, 320});
    ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
    EXPECT_EQ(Form->frameGeometry(), QRect(10, 20, 400, 300));
    // Each side is cut to the screen's 800 rather than the record being refused.
    Set = Record(win::SW_HIDE, {0, 0, 2000000000, 2000000000});
    ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
    EXPECT_EQ(Form->frameGeometry(), QRect(0, 0, 800, 800));
    // The right edge lies left of the left one, 40 - 50 = -10, and likewise for the height; each
    // side is raised to 1, and the call still succeeds.
    Set = Record(win::SW_HIDE, {50, 50, 40, 40});
    ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
    EXPECT_EQ(Form->frameGeometry(), QRect(50, 50, 1, 1));
}

TEST_F(PlacementTest, WindowThatWouldLieOnNoScreenIsBroughtOntoIt) {
    struct Case {
        RECT Normal;
        QPoint At;
    };
    // The screen covers 0 to 799, and right and bottom edges lie just outside the window. A left
    // edge of 800 is therefore off the screen and moves to 800 - 241 = 559, while a window from
    // -241 to 0 shows no pixel and moves to 0. The last row takes the extreme integers, where
    // right - left would overflow 32 bits: x becomes 0 and y becomes 800 - 264 = 536.
    const Case Cases[] = {
        {{790, 790, 1031, 1054}, {790, 790}}, // a corner on the screen is enough
        {{800, 100, 1041, 364}, {559, 100}},
        {{-241, 100, 0, 364}, {0, 100}},
        {{100, -264, 341, 0}, {100, 0}},
        {{-2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1}, {0, 536}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.At.x());
        // A new form for each row, so a position left by the row before cannot make this one pass.
        auto Form = MakeForm(true);
        const WINDOWPLACEMENT Set = Record(win::SW_HIDE, C.Normal);
        ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
        EXPECT_EQ(Form->frameGeometry(), QRect(C.At, QSize(241, 264)));
    }
}

TEST_F(PlacementTest, ShowCommandsGiveStateAndVisibilityAndTheNormalRectangleStays) {
    struct Case {
        win::UINT ShowCmd;
        win::UINT Flags;
        Qt::WindowStates State;
        // The command read back, which is coarser than the one set: the four normal commands
        // report SW_SHOWNORMAL, and the minimising ones SW_SHOWMINIMIZED.
        win::UINT Reported;
    };
    // With WPF_RESTORETOMAXIMIZED the window is minimised but keeps the maximised bit beside it;
    // the command reported is still SW_SHOWMINIMIZED.
    const Case Cases[] = {
        {win::SW_SHOWNORMAL, 0, Qt::WindowNoState, win::SW_SHOWNORMAL},
        {win::SW_RESTORE, 0, Qt::WindowNoState, win::SW_SHOWNORMAL},
        {win::SW_SHOW, 0, Qt::WindowNoState, win::SW_SHOWNORMAL},
        {win::SW_SHOWNOACTIVATE, 0, Qt::WindowNoState, win::SW_SHOWNORMAL},
        {win::SW_SHOWMINIMIZED, 0, Qt::WindowMinimized, win::SW_SHOWMINIMIZED},
        {win::SW_MINIMIZE, 0, Qt::WindowMinimized, win::SW_SHOWMINIMIZED},
        {win::SW_SHOWMINNOACTIVE, 0, Qt::WindowMinimized, win::SW_SHOWMINIMIZED},
        {win::SW_FORCEMINIMIZE, 0, Qt::WindowMinimized, win::SW_SHOWMINIMIZED},
        {win::SW_SHOWMINIMIZED, win::WPF_RESTORETOMAXIMIZED,
         Qt::WindowMinimized | Qt::WindowMaximized, win::SW_SHOWMINIMIZED},
        {win::SW_SHOWMAXIMIZED, 0, Qt::WindowMaximized, win::SW_SHOWMAXIMIZED},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.ShowCmd);
        auto Form = MakeForm(false);
        // Shown and hidden once first, so that the form has its frame when the record is set. A
        // mix-up between the outer rectangle and the one inside the frame would then show in the
        // values read back.
        Form->show(); // a frame now
        test::ProcessPostedMessages();
        Form->hide();
        test::ProcessPostedMessages();
        const WINDOWPLACEMENT Set = Record(C.ShowCmd, {30, 40, 330, 290}, C.Flags);
        ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Set), win::TRUE);
        test::ProcessPostedMessages();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->windowState(), C.State);
        const WINDOWPLACEMENT P = Get(*Form);
        EXPECT_EQ(P.showCmd, C.Reported);
        // Holds for the WPF_RESTORETOMAXIMIZED row too: the flag acts on the state but is not
        // reported back.
        EXPECT_EQ(P.flags, 0u);
        EXPECT_EQ(Tie(P.rcNormalPosition), std::make_tuple(30, 40, 330, 290));

        // Back to normal and hidden in one call, from whatever state.
        const WINDOWPLACEMENT Hide = Record(win::SW_HIDE, {60, 70, 360, 320});
        // SW_HIDE takes the new rectangle even while the window is minimised or maximised, so the
        // 300 by 250 at (60, 70) reads back although the state bits stay.
        ASSERT_EQ(win::SetWindowPlacement(Form->Handle(), &Hide), win::TRUE);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->windowState(), C.State) << "hiding keeps the state";
        EXPECT_EQ(Tie(Get(*Form).rcNormalPosition), std::make_tuple(60, 70, 360, 320));
    }
}

TEST_F(PlacementTest, BadRecordsAndUnknownWindowsAreRefusedAndChangeNothing) {
    auto Form = MakeForm(true);
    win::HWND NoForm = win::AllocateHWnd([](win::TMessage&) {});
    const WINDOWPLACEMENT Good = Record(win::SW_SHOWNORMAL, {300, 200, 541, 464});
    WINDOWPLACEMENT Short = Good;
    // One byte short is enough for a refusal, by the setting call and by the reading one.
    Short.length = sizeof Good - 1;
    WINDOWPLACEMENT Unknown = Good;
    // The table of show commands above has SW_FORCEMINIMIZE accepted, so this is the first value
    // past it.
    Unknown.showCmd = win::SW_FORCEMINIMIZE + 1;
    const std::tuple<win::HWND, const WINDOWPLACEMENT*> Cases[] = {
        {Form->Handle(), &Short}, {Form->Handle(), &Unknown}, {Form->Handle(), nullptr},
        {NoForm, &Good},          {nullptr, &Good},
    };
    for (const auto& [Wnd, P] : Cases) {
        EXPECT_EQ(win::SetWindowPlacement(Wnd, P), win::FALSE);
        // Out starts as a copy of the row's record, so the short length is put to
        // GetWindowPlacement as well. The unknown command does not matter for reading, which makes
        // that the one row where the reading call succeeds.
        WINDOWPLACEMENT Out = P != nullptr ? *P : Good;
        EXPECT_EQ(win::GetWindowPlacement(Wnd, P != nullptr ? &Out : nullptr),
                  Wnd == Form->Handle() && P == &Unknown ? win::TRUE : win::FALSE);
    }
    EXPECT_FALSE(Form->isVisible());
    // Good and its variants name (300, 200), so a record applied in spite of its refusal would
    // have moved the form from (192, 109).
    EXPECT_EQ(Form->frameGeometry(), QRect(192, 109, 241, 264));
    win::DeallocateHWnd(NoForm);
}

TEST_F(PlacementTest, StyleTellsTheSizingBorderVisibilityAndState) {
    auto Fixed = MakeForm(true);
    auto Sizeable = MakeForm(false);
    auto Style = [](const win::TForm& Form) {
        return win::GetWindowLongA(Form.Handle(), win::GWL_STYLE);
    };
    // A hidden form of fixed size has none of the style bits, so 0 is a proper answer here and
    // looks the same as the 0 for a null window below.
    EXPECT_EQ(Style(*Fixed), 0);
    EXPECT_EQ(Style(*Sizeable), win::WS_THICKFRAME);
    EXPECT_EQ(win::IsWindowVisible(Fixed->Handle()), win::FALSE);
    Fixed->show();
    EXPECT_EQ(Style(*Fixed), win::WS_VISIBLE);
    EXPECT_EQ(win::IsWindowVisible(Fixed->Handle()), win::TRUE);
    Sizeable->showMaximized();
    EXPECT_EQ(Style(*Sizeable), win::WS_THICKFRAME | win::WS_VISIBLE | win::WS_MAXIMIZE);
    Sizeable->showMinimized();
    // The form was maximised just before, so the mask checks that the minimised bit has taken the
    // place of the maximised one and does not stand beside it.
    EXPECT_EQ(Style(*Sizeable) & (win::WS_MINIMIZE | win::WS_MAXIMIZE), win::WS_MINIMIZE);
    EXPECT_EQ(win::GetWindowLongA(Fixed->Handle(), 0), 0) << "no other index";
    EXPECT_EQ(win::GetWindowLongA(nullptr, win::GWL_STYLE), 0);
    EXPECT_EQ(win::IsWindowVisible(nullptr), win::FALSE);
}

TEST_F(PlacementTest, ScreenMetricsAreThoseOfThePrimaryScreen) {
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 800);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 800);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXBORDER), 1);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYBORDER), 1);
    // An unknown index answers 0, as do an unknown capability and a null device context further
    // down.
    EXPECT_EQ(win::GetSystemMetrics(-1), 0);

    auto Form = MakeForm(true);
    win::HWND NoForm = win::AllocateHWnd([](win::TMessage&) {});
    win::HDC Screen = win::GetDC(nullptr);
    ASSERT_NE(Screen, nullptr);
    // A form gets the same context as the whole screen, while a hidden window, which has no form,
    // gets none.
    EXPECT_EQ(win::GetDC(Form->Handle()), Screen);
    EXPECT_EQ(win::GetDC(NoForm), nullptr);
    EXPECT_EQ(win::GetDeviceCaps(Screen, win::LOGPIXELSY), 96);
    EXPECT_EQ(win::GetDeviceCaps(Screen, win::LOGPIXELSX), 96);
    EXPECT_EQ(win::GetDeviceCaps(Screen, 0), 0);
    EXPECT_EQ(win::GetDeviceCaps(nullptr, win::LOGPIXELSY), 0);
    // The result tells whether there was a context to release: 1 for the screen's, 0 for null.
    EXPECT_EQ(win::ReleaseDC(nullptr, Screen), 1);
    EXPECT_EQ(win::ReleaseDC(nullptr, nullptr), 0);
    win::DeallocateHWnd(NoForm);
}

} // namespace
