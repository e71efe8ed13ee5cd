#include "app/qt/Unit1.h"

#include "app/DesignedPlace.h"
#include "app/LogLine.h"
#include "app/qt/Accessibility.h"
#include "app/qt/TrayIconImages.h"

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
    // Their captions are plain numbers, never markup: no check for rich text at each change.
    for (QLabel* Label : {Label1, Label2}) {
        Label->setFixedSize(Label->size());
        Label->setTextFormat(Qt::PlainText);
    }
    FSentCounter = std::make_unique<TCounterCaption>(*Label1, FCounterRepaints);
    FReceivedCounter = std::make_unique<TCounterCaption>(*Label2, FCounterRepaints);

    // Enter presses the focused push button, as on Windows; Qt does so only for buttons that
    // are auto-default, which outside a dialog none is.
    Button1->setAutoDefault(true);
    Button2->setAutoDefault(true);

    // The buttons are no components here: the handlers get no Sender.
    QObject::connect(Button1, &QPushButton::clicked, this,
                     [this] { win::CallHandler([this] { Button1Click(nullptr); }); });
    QObject::connect(Button2, &QPushButton::clicked, this,
                     [this] { win::CallHandler([this] { Button2Click(nullptr); }); });

    CreateComponents(this, *this, LogLine);
    if (win::Application != nullptr)
        win::Application->OnErrorShown = [this](const std::string& Text) { ErrorShown(Text); };
}

TForm1::~TForm1() {
    BeforeDestruction();
    if (win::Application != nullptr)
        win::Application->OnErrorShown = nullptr;
    DestroyComponents();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::WndProc(win::TMessage& Message) {
    if (!CallMessage(Message))
        TForm::WndProc(Message);
}

std::string TForm1::AddressText() const {
    return Edit1->text().toStdString();
}

std::string TForm1::ChannelText() const {
    return ComboBox1->currentText().toStdString();
}

std::string TForm1::CounterCaption(TCounter Which) const {
    return Counter(Which)->text().toStdString();
}

void TForm1::SetCounterCaption(TCounter Which, const std::string& Caption) {
    FCounterRepaints.BeforeChange(Counter(Which));
    Counter(Which)->setText(QString::fromStdString(Caption));
}

void TForm1::AddToCounter(TCounter Which, std::int32_t Bytes) {
    (Which == TCounter::Sent ? FSentCounter : FReceivedCounter)->Add(Bytes);
}

win::HWND TForm1::NotifyWindow() const {
    return Handle();
}

win::TComponent* TForm1::MakeXPManifest(win::TComponent* Owner) {
    return XPManifest1 = new win::TXPManifest(Owner);
}

TTrayIcon* TForm1::MakeTrayIcon(win::TComponent* Owner) {
    CoolTrayIcon1 = new TCoolTrayIcon(Owner);
    CoolTrayIcon1->SetIcon(TrayIconImages(QIcon(QStringLiteral(":/gomonets.ico"))));
    return CoolTrayIcon1;
}

void TForm1::RestoreApplication() {
    win::Application->Restore();
}

void TForm1::ShowNormal() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TForm1::BringToFront() {
    win::SetForegroundWindow(win::Application->Handle());
}
