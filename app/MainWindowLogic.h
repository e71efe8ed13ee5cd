// TMainWindowLogic: what the main window does, whichever toolkit draws it: its components and
// their settings, the buttons, the tray click, a filled capture buffer, a datagram, the counters.
#pragma once

#include "app/CallControl.h"
#include "app/MainWindowControls.h"
#include "app/TrayIcon.h"
#include "audio/SenderPlayback.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "platform/classes.h"
#include "platform/forms/StoredForm.h"
#include "platform/messages/messages.h"
#include "settings/FormStorage.h"

#include <cstdint>
#include <memory>
#include <string>

// The main form derives from this beside its toolkit's form, so that the components and handlers
// declared here once are the form's own; the form answers TMainWindowControls with its controls.
class TMainWindowLogic : protected TMainWindowControls {
public:
    TMainWindowLogic(const TMainWindowLogic&) = delete;
    TMainWindowLogic& operator=(const TMainWindowLogic&) = delete;

    // The components that are no controls, but for the toolkit's XPManifest1 and CoolTrayIcon1,
    // which the form holds as its own classes.
    TACMIn* ACMIn1 = nullptr;
    TACMOut* ACMOut1 = nullptr;
    // The datagrams' playback: ACMOut1 stays open through the call as the check that playback
    // works and plays nothing itself; each sender gets a component with its settings here.
    TSenderPlayback* SenderPlayback1 = nullptr;
    TFormStorage* FormStorage1 = nullptr;

    void Button1Click(win::TObject* Sender);
    // A captured block, which the call has sent as it came: counted under Label1.
    void ACMIn1BufferFull(win::TObject* Sender, void* Data, std::int32_t Size);
    void Button2Click(win::TObject* Sender);
    void CoolTrayIcon1Click(win::TObject* Sender);
    void WMSocketRead(win::TMessage& Message);

    // The text of an error box that the application showed, for the call's status.
    void ErrorShown(const std::string& Text);

protected:
    TMainWindowLogic() = default;
    ~TMainWindowLogic();

    // Once the form's controls exist: the components, made and set in the description's order.
    // Log takes the lines of the call's status.
    void CreateComponents(win::TComponent* Owner, win::TStoredForm& Form,
                          TCallStatus::TLogLine Log);
    // First in the form's destructor, while the controls whose texts the storage saves exist.
    void DestroyComponents();
    // The call's messages to their handlers: true when Message was one of them.
    bool CallMessage(win::TMessage& Message);

private:
    std::unique_ptr<TCallControl> FCall;
    win::TComponent* FXPManifest = nullptr;
    TTrayIcon* FTrayIcon = nullptr;
};
