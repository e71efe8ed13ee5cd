// TMainWindowControls: what the main window's logic asks of a window's controls and toolkit.
#pragma once

#include "app/CallControl.h"
#include "app/TrayIcon.h"
#include "platform/classes.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <string>

// Both buttons stay enabled and both boxes editable at all times, so the logic sets no state of
// theirs; it reads the boxes, writes the counters and has the toolkit make its own components.
class TMainWindowControls {
public:
    enum class TCounter {
        Sent,    // Label1
        Received // Label2
    };

    virtual std::string AddressText() const = 0; // Edit1
    virtual std::string ChannelText() const = 0; // ComboBox1
    virtual std::string CounterCaption(TCounter Counter) const = 0;
    virtual void SetCounterCaption(TCounter Counter, const std::string& Caption) = 0;
    // Bytes more on a counter: its caption after them. A toolkit whose captions are dear to set
    // may keep the sum and set the text once a turn of its loop, exact between turns.
    virtual void AddToCounter(TCounter Counter, std::int32_t Bytes) {
        SetCounterCaption(Counter, CounterAfter(CounterCaption(Counter), Bytes));
    }
    // The window that the transport posts WM_SOCKETREAD to.
    virtual win::HWND NotifyWindow() const = 0;

    // The toolkit's manifest and tray icon, owned by Owner; the tray icon comes with its picture.
    virtual win::TComponent* MakeXPManifest(win::TComponent* Owner) = 0;
    virtual TTrayIcon* MakeTrayIcon(win::TComponent* Owner) = 0;

    // The steps of bringing the window back from the tray.
    virtual void RestoreApplication() = 0;
    virtual void ShowNormal() = 0;
    virtual void BringToFront() = 0;

protected:
    ~TMainWindowControls() = default;
};
