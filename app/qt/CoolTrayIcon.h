// TCoolTrayIcon: the program's icon in the notification area, with its tooltip, its click and the
// main form's minimising to the tray.
#pragma once

#include "app/TrayIcon.h"

#include <QIcon>
#include <QString>

#include <string>

class QSystemTrayIcon;

class TCoolTrayIcon : public TTrayIcon {
public:
    explicit TCoolTrayIcon(win::TComponent* AOwner);
    ~TCoolTrayIcon() override;

    QString Hint() const;
    void SetHint(const QString& Value);
    void SetHint(const std::string& Value) override;
    QIcon Icon() const;
    void SetIcon(const QIcon& Value);
    // The icon stays in the tray while this is on; when the tray host restarts, it is added
    // to the new one.
    bool IconVisible() const;
    void SetIconVisible(bool Value) override;
    // While on, minimising the application hides the main form, and its taskbar entry with it,
    // when there is a tray to bring it back from; without one the form stays minimised.
    bool MinimizeToTray() const { return FMinimizeToTray; }
    void SetMinimizeToTray(bool Value) override;

private:
    void ApplicationMinimized();

    QSystemTrayIcon* FTrayIcon;
    bool FMinimizeToTray = false;
};
