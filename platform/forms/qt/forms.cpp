// The application object and forms over Qt Widgets: a form is a top-level QWidget, the
// application's window a hidden window of the message layer.
#include "platform/forms/qt/forms.h"

#include "platform/exception.h"
#include "platform/msgbox/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

#include <unordered_map>

namespace win {
namespace {

// Window handle to form; forms live on the main thread only.
std::unordered_map<HWND, TForm*>& Forms() {
    static std::unordered_map<HWND, TForm*> Map;
    return Map;
}

} // namespace

void TApplication::InitializeToolkit() {
    if (FHandle == nullptr)
        FHandle = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
    // A main form hidden in the tray is no reason to end, nor is the last box closing: the
    // program ends when its main form closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The forms are designed in MS Sans Serif, which Linux has not; these sans serifs come
    // closest to its metrics, so that the texts fit the controls as designed.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
}

void TApplication::Run() {
    if (MainForm() == nullptr)
        return;
    MainForm()->show();
    QApplication::exec();
    DestroyForms();
}

void TApplication::Terminate() {
    QCoreApplication::exit(0);
}

void TApplication::FinalizeToolkit() {
    DeallocateHWnd(FHandle);
    FHandle = nullptr;
}

void TApplication::MinimizeMainForm() {
    // Without a tray to hide in, the form goes to the taskbar, from where it can come back.
    TForm* Form = MainForm();
    if (Form != nullptr && Form->isVisible() && !Form->isMinimized())
        Form->showMinimized();
}

void TApplication::RestoreMainForm() {
    TForm* Form = MainForm();
    if (Form != nullptr && Form->isVisible() && Form->isMinimized())
        Form->showNormal();
}

void TApplication::WndProc(TMessage& Message) {
    if (Message.Msg == WM_SYSCOMMAND) {
        // The low four bits of the command are the system's own.
        switch (Message.WParam & 0xFFF0) {
        case SC_MINIMIZE:
            Minimize();
            return;
        case SC_RESTORE:
            Restore();
            return;
        default:
            break;
        }
    }
    Message.Result = DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TApplication::ShowErrorBox(const std::string& Text) {
    MessageBoxA(MainForm() != nullptr ? MainForm()->Handle() : FHandle, Text.c_str(),
                Title().c_str(), MB_OK | MB_ICONERROR);
}

TForm::TForm(TComponent* AOwner) : QWidget(nullptr), TFormBase(AOwner) {
    FHandle = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
    Forms().emplace(FHandle, this);
    // Qt's counterpart of the query that Windows sends at log-off and shut-down. The session
    // ends without closing the window (Qt 6 closes none), and the program may be killed after,
    // without any destruction. aboutToQuit would come too late for that and again after every
    // ordinary close.
    if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(App, &QGuiApplication::commitDataRequest, this, [this] { SessionEnd(); });
}

std::string TForm::Name() const {
    return objectName().toStdString();
}

std::pair<QObject*, QByteArray> TForm::TextProperty(const std::string& Control,
                                                    const std::string& Property) const {
    QObject* Child = findChild<QObject*>(QString::fromStdString(Control));
    if (Child == nullptr || Property.empty())
        return {};
    QByteArray QtName = QByteArray::fromStdString(Property);
    if (QtName[0] >= 'A' && QtName[0] <= 'Z')
        QtName[0] = static_cast<char>(QtName[0] - 'A' + 'a');
    if (Child->metaObject()->indexOfProperty(QtName.constData()) < 0 && QtName == "text")
        QtName = "currentText";
    if (Child->metaObject()->indexOfProperty(QtName.constData()) < 0)
        return {};
    return {Child, QtName};
}

std::optional<std::string> TForm::ControlText(const std::string& Control,
                                              const std::string& Property) const {
    const auto [Child, QtName] = TextProperty(Control, Property);
    if (Child == nullptr)
        return std::nullopt;
    return Child->property(QtName.constData()).toString().toStdString();
}

void TForm::SetControlText(const std::string& Control, const std::string& Property,
                           const std::string& Text) {
    const auto [Child, QtName] = TextProperty(Control, Property);
    if (Child != nullptr)
        Child->setProperty(QtName.constData(), QString::fromStdString(Text));
}

void TForm::SessionEnd() {
    if (QueryClose())
        RunSessionEnding();
}

TForm::~TForm() {
    BeforeDestruction();
    Forms().erase(FHandle);
    DeallocateHWnd(FHandle);
    Application->RemoveForm(this);
}

void TForm::setVisible(bool Visible) {
    if (Visible && !isVisible())
        RunBeforeShow();
    QWidget::setVisible(Visible);
    // Hidden while minimised (into the tray): on X, the native window's leaving the minimised
    // state maps it at once, before it is placed and before its stays-on-top state is set, so
    // the window manager would take it for a plain window. A fresh native window, never
    // minimised, is mapped only when the form is shown, placed and stacked as at the first
    // showing. The form itself stays minimised until it is restored.
    QWindow* Native = windowHandle();
    if (!Visible && !DestructionBegun() && Native != nullptr && Native->handle() != nullptr &&
        (Native->windowStates() & Qt::WindowMinimized) != 0) {
        Native->destroy();
        Native->setWindowStates(Qt::WindowNoState);
        Native->create();
    }
}

void TForm::WndProc(TMessage& Message) {
    Message.Result = DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TForm::closeEvent(QCloseEvent* Event) {
    if (!AllowClose()) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (Application->MainForm() == this)
        Application->Terminate();
}

void TForm::changeEvent(QEvent* Event) {
    // Followed once the change is complete: showMinimized, for one, shows the window again
    // after its state has changed, which would undo a hide into the tray made here.
    if (Event->type() == QEvent::WindowStateChange && Application->MainForm() == this)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (Application->MainForm() != this)
                    return;
                if (isMinimized())
                    Application->Minimize();
                else if (Application->Minimized() && isVisible())
                    Application->Restore();
            },
            Qt::QueuedConnection);
    QWidget::changeEvent(Event);
}

QWidget* FindControl(HWND Wnd) {
    auto It = Forms().find(Wnd);
    return It == Forms().end() ? nullptr : It->second;
}

BOOL IsIconic(HWND Wnd) {
    if (Wnd != nullptr && Wnd == Application->Handle())
        return Application->Minimized() ? TRUE : FALSE;
    QWidget* Form = FindControl(Wnd);
    return Form != nullptr && Form->isMinimized() ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND Wnd) {
    QWidget* Form = FindControl(Wnd);
    if (Wnd != nullptr && Wnd == Application->Handle())
        Form = Application->MainForm();
    if (Form == nullptr)
        return FALSE;
    Form->raise();
    Form->activateWindow();
    return TRUE;
}

} // namespace win
