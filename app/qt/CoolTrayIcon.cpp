#include "app/qt/CoolTrayIcon.h"

#include "platform/forms/forms.h"

#include <QSystemTrayIcon>

TCoolTrayIcon::TCoolTrayIcon(win::TComponent* AOwner)
    : TTrayIcon(AOwner), FTrayIcon(new QSystemTrayIcon(dynamic_cast<QObject*>(AOwner))) {
    // The second press of a double click arrives as DoubleClick, after a Trigger for the
    // first: taking Trigger alone makes the double click one click.
    QObject::connect(FTrayIcon, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason Reason) {
                         if (Reason == QSystemTrayIcon::Trigger && OnClick)
                             win::CallHandler([this] { OnClick(this); });
                     });
}

TCoolTrayIcon::~TCoolTrayIcon() {
    MarkDestroying();
    SetMinimizeToTray(false);
    delete FTrayIcon;
}

QString TCoolTrayIcon::Hint() const {
    return FTrayIcon->toolTip();
}
void TCoolTrayIcon::SetHint(const QString& Value) {
    FTrayIcon->setToolTip(Value);
}
void TCoolTrayIcon::SetHint(const std::string& Value) {
    SetHint(QString::fromStdString(Value));
}
QIcon TCoolTrayIcon::Icon() const {
    return FTrayIcon->icon();
}
void TCoolTrayIcon::SetIcon(const QIcon& Value) {
    FTrayIcon->setIcon(Value);
}
bool TCoolTrayIcon::IconVisible() const {
    return FTrayIcon->isVisible();
}
void TCoolTrayIcon::SetIconVisible(bool Value) {
    FTrayIcon->setVisible(Value);
}

void TCoolTrayIcon::SetMinimizeToTray(bool Value) {
    if (Value == FMinimizeToTray)
        return;
    FMinimizeToTray = Value;
    win::Application->OnMinimize =
        Value ? std::function<void()>([this] { ApplicationMinimized(); }) : nullptr;
}

void TCoolTrayIcon::ApplicationMinimized() {
    win::TForm* MainForm = win::Application->MainForm();
    if (MainForm == nullptr || !FTrayIcon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    MainForm->hide();
}
