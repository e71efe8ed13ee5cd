// The application object and the form base over Qt Widgets: a form is a top-level QWidget, the
// application's window a hidden window of the message layer.
#pragma once

#include "platform/forms/Application.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/XPManifest.h"
#include "platform/messages/messages.h"
// IsIconic, which the forms answer for their windows and the application's.
#include "platform/placement/placement.h"
#include "platform/wintypes.h"

#include <QByteArray>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

namespace win {

class TApplication final : public TApplicationBase {
public:
    // The tray hides the main form before it would be minimised, so that only a main form that
    // stays shown becomes a minimised window, never one hidden in the tray (see
    // TForm::setVisible for what X does with such a window).
    TApplication() : TApplicationBase(TMainFormMinimized::AfterOnMinimize) {}

    // Shows the main form and runs the message loop until the main form closes; then destroys
    // the forms.
    void Run();
    // Ends Run's message loop, and nested ones with it.
    void Terminate();

    // The application's own window, whose IsIconic is the minimised state: WM_SYSCOMMAND with
    // SC_MINIMIZE or SC_RESTORE minimises or restores the application.
    HWND Handle() const { return FHandle; }

protected:
    // Needs the QApplication. Makes the application's own window and maps the forms' font.
    void InitializeToolkit() override;
    // Before the QApplication goes: releases the application's window.
    void FinalizeToolkit() override;
    void MinimizeMainForm() override;
    void RestoreMainForm() override;
    void ShowErrorBox(const std::string& Text) override;

private:
    void WndProc(TMessage& Message);

    HWND FHandle = nullptr;
};

// A top-level window with a window handle of its own (the target of messages such as
// WM_SOCKETREAD), following the application's minimised state when it is the main form.
class TForm : public QWidget, public TFormBase {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    HWND Handle() const override { return FHandle; }
    // The object name.
    std::string Name() const override;
    // A child found by its object name; "Text" is its Qt property "text", or "currentText"
    // where it has none (a combo box).
    std::optional<std::string> ControlText(const std::string& Control,
                                           const std::string& Property) const override;
    void SetControlText(const std::string& Control, const std::string& Property,
                        const std::string& Text) override;

    // Showing runs the BeforeShow hooks first, once: a hook that shows the form itself (in
    // another state) makes that showing. Hidden while minimised (into the tray), the
    // form gets a new native window (a new X window id), mapped only at the next showing.
    void setVisible(bool Visible) override;

protected:
    // Messages sent or posted to Handle().
    virtual void WndProc(TMessage& Message);

    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void SessionEnd();
    // The child and its Qt property that ControlText names, or a null object.
    std::pair<QObject*, QByteArray> TextProperty(const std::string& Control,
                                                 const std::string& Property) const;

    HWND FHandle = nullptr;
};

// The form whose window handle this is, or null.
QWidget* FindControl(HWND Wnd);

} // namespace win
