// TForm1: the main window, its components, and the call control that joins sound and network.
#pragma once

#include "app/CallControl.h"
#include "app/qt/CoolTrayIcon.h"
#include "app/qt/ProUrlLabel.h"
#include "app/qt/RepaintPacer.h"
#include "audio/SenderPlayback.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "platform/forms/forms.h"
#include "settings/FormStorage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>

class Ui_TForm1;

class TForm1 : public win::TForm {
public:
    explicit TForm1(win::TComponent* AOwner);
    ~TForm1() override;

    // The visible controls and their settings are described in Unit1.ui; the other
    // components are made and set in the constructor, in the description's order.
    QPushButton* Button1;
    TACMIn* ACMIn1;
    QLabel* Label1;
    TACMOut* ACMOut1;
    // The datagrams' playback: ACMOut1 stays open through the call as the check that playback
    // works and plays nothing itself; each sender gets a component with its settings here.
    TSenderPlayback* SenderPlayback1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;
    QLabel* Label6;
    QComboBox* ComboBox1;
    win::TXPManifest* XPManifest1;
    QPushButton* Button2;
    TCoolTrayIcon* CoolTrayIcon1;
    QLabel* Label7;
    TProUrlLabel* ProUrlLabel1;
    TFormStorage* FormStorage1;

    void Button1Click(QObject* Sender);
    void ACMIn1BufferFull(win::TObject* Sender, void* Data, std::int32_t Size);
    void Button2Click(QObject* Sender);
    void CoolTrayIcon1Click(win::TObject* Sender);

protected:
    void WndProc(win::TMessage& Message) override;

private:
    void WMSocketRead(win::TMessage& Message);

    std::unique_ptr<Ui_TForm1> FUi;
    std::unique_ptr<TCallControl> FCall;
    // The counters change at every datagram; painting them 4 times a second is enough to read.
    TRepaintPacer FCounterRepaints{std::chrono::milliseconds(250)};
};

extern TForm1* Form1;
