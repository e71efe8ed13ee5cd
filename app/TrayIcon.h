// TTrayIcon: the tray icon as the main window's logic sets it up, whichever toolkit shows it.
#pragma once

#include "platform/classes.h"

#include <functional>
#include <string>

using TNotifyEvent = std::function<void(win::TObject* Sender)>;

class TTrayIcon : public win::TComponent {
public:
    using win::TComponent::TComponent;

    virtual void SetHint(const std::string& Value) = 0;
    virtual void SetIconVisible(bool Value) = 0;
    virtual void SetMinimizeToTray(bool Value) = 0;
    // A click of the left button on the icon. A double click counts once.
    TNotifyEvent OnClick;
};
