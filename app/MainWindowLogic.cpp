#include "app/MainWindowLogic.h"

#include "net/Multicast.h"

#include <utility>

TMainWindowLogic::~TMainWindowLogic() {
    DestroyComponents();
}

void TMainWindowLogic::CreateComponents(win::TComponent* Owner, win::TStoredForm& Form,
                                        TCallStatus::TLogLine Log) {
    ACMIn1 = new TACMIn(Owner);
    ACMOut1 = new TACMOut(Owner);
    SenderPlayback1 = new TSenderPlayback(Owner);
    FCall = std::make_unique<TCallControl>(*ACMIn1, *ACMOut1, *SenderPlayback1, std::move(Log));
    FCall->OnBufferSent = [this](win::TObject* Sender, void* Data, std::int32_t Size) {
        ACMIn1BufferFull(Sender, Data, Size);
    };
    FCall->OnReceived = [this](std::int32_t Bytes) { AddToCounter(TCounter::Received, Bytes); };
    FXPManifest = MakeXPManifest(Owner);
    FTrayIcon = MakeTrayIcon(Owner);
    FTrayIcon->SetHint("Гомонец");
    FTrayIcon->SetMinimizeToTray(true);
    FTrayIcon->OnClick = [this](win::TObject* Sender) { CoolTrayIcon1Click(Sender); };
    FTrayIcon->SetIconVisible(true);
    // The tooltip tells who is heard and what fails; the designed window stays as it is.
    FCall->Status().OnChange = [this] { FTrayIcon->SetHint(FCall->Status().Tooltip()); };
    FormStorage1 = new TFormStorage(Owner, Form);
    FormStorage1->SetIniSection("Set");
    FormStorage1->SetStoredProps({"Edit1.Text", "ComboBox1.Text"});
}

void TMainWindowLogic::DestroyComponents() {
    // The call's handlers go first: nothing that the components still tell reaches the others.
    FCall.reset();
    delete FormStorage1;
    delete FTrayIcon;
    delete FXPManifest;
    delete SenderPlayback1;
    delete ACMOut1;
    delete ACMIn1;
    FormStorage1 = nullptr;
    FTrayIcon = nullptr;
    FXPManifest = nullptr;
    SenderPlayback1 = nullptr;
    ACMOut1 = nullptr;
    ACMIn1 = nullptr;
}

bool TMainWindowLogic::CallMessage(win::TMessage& Message) {
    if (Message.Msg != Multicast::WM_SOCKETREAD)
        return false;
    WMSocketRead(Message);
    return true;
}

void TMainWindowLogic::Button1Click(win::TObject*) {
    FCall->Start(AddressText(), ChannelText(), NotifyWindow());
}

void TMainWindowLogic::Button2Click(win::TObject*) {
    FCall->Stop();
}

void TMainWindowLogic::ACMIn1BufferFull(win::TObject*, void*, std::int32_t Size) {
    AddToCounter(TCounter::Sent, Size);
}

void TMainWindowLogic::WMSocketRead(win::TMessage&) {
    FCall->ReceiveAndPlay();
}

void TMainWindowLogic::CoolTrayIcon1Click(win::TObject*) {
    RestoreApplication();
    ShowNormal();
    BringToFront();
}

void TMainWindowLogic::ErrorShown(const std::string& Text) {
    if (FCall != nullptr)
        FCall->ErrorShown(Text);
}
