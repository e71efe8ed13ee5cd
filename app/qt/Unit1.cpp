#include "app/qt/Unit1.h"

#include "app/DesignedPlace.h"
#include "app/LogLine.h"
#include "app/qt/Accessibility.h"
#include "app/qt/TrayIconImages.h"
#include "net/Multicast.h"

// The generated setup names its parameter after the form, as the global Form1 is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include <QIcon>

// The resources live in this static library; the program has to ask for them.
static void InitResources() {
    Q_INIT_RESOURCE(gomonets);
}

TForm1* Form1 = nullptr;

namespace {

void AddToCounter(QLabel* Counter, std::int32_t Bytes, TRepaintPacer& Repaints) {
    Repaints.BeforeChange(Counter);
    Counter->setText(QString::fromStdString(CounterAfter(Counter->text().toStdString(), Bytes)));
}

} // namespace

TForm1::TForm1(win::TComponent* AOwner) : TForm(AOwner), FUi(new Ui_TForm1) {
    InitResources();
    InstallAccessibility();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    FUi->setupUi(this);
    setFixedSize(size());
    move(DesignedLeft, DesignedTop);

    Label1 = FUi->Label1;
    Label2 = FUi->Label2;
    Label3 = FUi->Label3;
    Label4 = FUi->Label4;
    Label5 = FUi->Label5;
    Label6 = FUi->Label6;
    Label7 = FUi->Label7;
    ProUrlLabel1 = FUi->ProUrlLabel1;
    Button1 = FUi->Button1;
    Edit1 = FUi->Edit1;
    ComboBox1 = FUi->ComboBox1;
    Button2 = FUi->Button2;
    ReadByItsName(ComboBox1);
    // Labels marked so in the description take the size of their text.
    for (QLabel* Label : findChildren<QLabel*>())
        if (Label->property("autoSize").toBool())
            Label->adjustSize();
    // The counters keep their designed size. A label of free size asks its window for a new
    // layout at every change of its text, and the counters change at every datagram.
    for (QLabel* Counter : {Label1, Label2})
        Counter->setFixedSize(Counter->size());

    // Enter presses the focused push button, as on Windows; Qt does so only for buttons that
    // are auto-default, which outside a dialog none is.
    Button1->setAutoDefault(true);
    Button2->setAutoDefault(true);

    QObject::connect(Button1, &QPushButton::clicked, this,
                     [this] { win::CallHandler([this] { Button1Click(Button1); }); });
    QObject::connect(Button2, &QPushButton::clicked, this,
                     [this] { win::CallHandler([this] { Button2Click(Button2); }); });

    ACMIn1 = new TACMIn(this);
    ACMIn1->OnBufferFull = [this](win::TObject* Sender, void* Data, std::int32_t Size) {
        ACMIn1BufferFull(Sender, Data, Size);
    };
    ACMOut1 = new TACMOut(this);
    SenderPlayback1 = new TSenderPlayback(this);
    FCall = std::make_unique<TCallControl>(*ACMIn1, *ACMOut1, *SenderPlayback1, LogLine);
    XPManifest1 = new win::TXPManifest(this);
    CoolTrayIcon1 = new TCoolTrayIcon(this);
    CoolTrayIcon1->SetHint(QStringLiteral("Гомонец"));
    CoolTrayIcon1->SetIcon(TrayIconImages(QIcon(QStringLiteral(":/gomonets.ico"))));
    CoolTrayIcon1->SetMinimizeToTray(true);
    CoolTrayIcon1->OnClick = [this](win::TObject* Sender) { CoolTrayIcon1Click(Sender); };
    CoolTrayIcon1->SetIconVisible(true);
    // The tooltip tells who is heard and what fails; the designed window stays as it is.
    FCall->Status().OnChange = [this] {
        CoolTrayIcon1->SetHint(QString::fromStdString(FCall->Status().Tooltip()));
    };
    if (win::Application != nullptr)
        win::Application->OnErrorShown = [this](const std::string& Text) {
            FCall->ErrorShown(Text);
        };
    FormStorage1 = new TFormStorage(this, *this);
    FormStorage1->SetIniSection("Set");
    FormStorage1->SetStoredProps({"Edit1.Text", "ComboBox1.Text"});
}

TForm1::~TForm1() {
    BeforeDestruction();
    if (win::Application != nullptr)
        win::Application->OnErrorShown = nullptr;
    FCall.reset();
    delete FormStorage1;
    delete CoolTrayIcon1;
    delete XPManifest1;
    delete SenderPlayback1;
    delete ACMOut1;
    delete ACMIn1;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::WndProc(win::TMessage& Message) {
    if (Message.Msg == Multicast::WM_SOCKETREAD) {
        WMSocketRead(Message);
        return;
    }
    TForm::WndProc(Message);
}

void TForm1::Button1Click(QObject*) {
    FCall->Start(Edit1->text().toStdString(), ComboBox1->currentText().toStdString(), Handle());
}

void TForm1::Button2Click(QObject*) {
    FCall->Stop();
}

void TForm1::ACMIn1BufferFull(win::TObject*, void* Data, std::int32_t Size) {
    FCall->Send(Data, Size);
    AddToCounter(Label1, Size, FCounterRepaints);
}

void TForm1::WMSocketRead(win::TMessage&) {
    FCall->ReceiveAndPlay(
        [this](std::int32_t Bytes) { AddToCounter(Label2, Bytes, FCounterRepaints); });
}

void TForm1::CoolTrayIcon1Click(win::TObject*) {
    win::Application->Restore();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    win::SetForegroundWindow(win::Application->Handle());
}
