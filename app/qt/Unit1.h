// TForm1: the main window on Qt, its controls made from Unit1.ui; what it does is the shared
// window logic's.
#pragma once

#include "app/MainWindowLogic.h"
#include "app/qt/CoolTrayIcon.h"
#include "app/qt/CounterCaption.h"
#include "app/qt/ProUrlLabel.h"
#include "app/qt/RepaintPacer.h"
#include "platform/forms/forms.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>

class Ui_TForm1;

class TForm1 : public win::TForm, public TMainWindowLogic {
public:
    explicit TForm1(win::TComponent* AOwner);
    ~TForm1() override;

    // The visible controls and their settings are described in Unit1.ui; the other components,
    // ACMIn1, ACMOut1, SenderPlayback1 and FormStorage1 among them, are the shared logic's.
    QPushButton* Button1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;
    QLabel* Label6;
    QComboBox* ComboBox1;
    win::TXPManifest* XPManifest1 = nullptr;
    QPushButton* Button2;
    TCoolTrayIcon* CoolTrayIcon1 = nullptr;
    QLabel* Label7;
    TProUrlLabel* ProUrlLabel1;

protected:
    void WndProc(win::TMessage& Message) override;

private:
    std::string AddressText() const override;
    std::string ChannelText() const override;
    std::string CounterCaption(TCounter Counter) const override;
    void SetCounterCaption(TCounter Counter, const std::string& Caption) override;
    void AddToCounter(TCounter Counter, std::int32_t Bytes) override;
    win::HWND NotifyWindow() const override;
    win::TComponent* MakeXPManifest(win::TComponent* Owner) override;
    TTrayIcon* MakeTrayIcon(win::TComponent* Owner) override;
    void RestoreApplication() override;
    void ShowNormal() override;
    void BringToFront() override;

    QLabel* Counter(TCounter Which) const { return Which == TCounter::Sent ? Label1 : Label2; }

    std::unique_ptr<Ui_TForm1> FUi;
    // The counters change at every datagram; painting them 4 times a second is enough to read.
    TRepaintPacer FCounterRepaints{std::chrono::milliseconds(250)};
    // Among many senders the text of the received counter would change thousands of times a
    // second: it is set once a turn of the loop.
    std::unique_ptr<TCounterCaption> FSentCounter;
    std::unique_ptr<TCounterCaption> FReceivedCounter;
};

extern TForm1* Form1;
