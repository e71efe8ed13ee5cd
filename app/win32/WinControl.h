// A control of the Win32 window: its child window, with its text as UTF-8.
#pragma once

#include "platform/classes.h"
#include "platform/messages/messages.h"

#include <string>

class TWinControl : public win::TObject {
public:
    explicit TWinControl(win::HWND Handle) : FHandle(Handle) {}

    win::HWND Handle() const { return FHandle; }
    std::string Text() const;
    void SetText(const std::string& Value);
    bool Focused() const;
    void SetFocus();

private:
    win::HWND FHandle;
};
