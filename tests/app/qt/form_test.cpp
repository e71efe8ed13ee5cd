// The main window's description: the form, every control, the components and the icon, each
// against the window's table.
#include "tests/app/qt/AppFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QSystemTrayIcon>

#include <cstring>

namespace {

using test::AppTest;

struct Control {
    const char* Name;
    const char* Class;
    QRect Geometry;
    const char* Text;
    bool AutoSize; // sized to its text; Geometry's size is the designed one
    // What a screen reader names it by: its accessible name or the label that labels it.
    const char* ReadAs;
};

// In the order of the form description, which is the order of creation.
const Control Controls[] = {
    {"Label1", "QLabel", {108, 108, 125, 25}, "0", false, "Байт отправлено"},
    {"Label2", "QLabel", {100, 156, 109, 21}, "0", false, "Байт получено"},
    {"Label3", "QLabel", {12, 108, 86, 13}, "Байт отправлено", true, "Байт отправлено"},
    {"Label4", "QLabel", {12, 156, 73, 13}, "Байт получено", true, "Байт получено"},
    {"Label5", "QLabel", {12, 32, 34, 13}, "Ваш IP", true, "Ваш IP"},
    {"Label6", "QLabel", {12, 72, 31, 13}, "Канал", true, "Канал"},
    {"Label7", "QLabel", {116, 4, 115, 13}, "Сворачивается  в трей", true, "Сворачивается  в трей"},
    {"ProUrlLabel1", "TProUrlLabel", {64, 232, 101, 21}, "gomonets.html", false, "gomonets.html"},
    {"Button1", "QPushButton", {24, 196, 75, 25}, "Старт", false, "Старт"},
    {"Edit1", "QLineEdit", {64, 28, 121, 21}, "169.254.146.31", false, "Ваш IP"},
    {"ComboBox1", "QComboBox", {64, 68, 121, 21}, "224.0.0.1", false, "Канал"},
    {"Button2", "QPushButton", {128, 196, 75, 25}, "Стоп", false, "Стоп"},
};

QString TextOf(QWidget* W) {
    if (auto* L = qobject_cast<QLabel*>(W))
        return L->text();
    if (auto* B = qobject_cast<QPushButton*>(W))
        return B->text();
    if (auto* E = qobject_cast<QLineEdit*>(W))
        return E->text();
    if (auto* C = qobject_cast<QComboBox*>(W))
        return C->currentText();
    return {};
}

// The names a screen reader has for a control: its own, then those of the labels that label it
// (on Linux, Qt names an editable combo box by its text and tells its label only this way).
QStringList AccessibleNames(QWidget* W) {
    QAccessibleInterface* A = QAccessible::queryAccessibleInterface(W);
    if (A == nullptr)
        return {};
    QStringList Names{A->text(QAccessible::Name)};
    for (const auto& Related : A->relations(QAccessible::Label))
        Names << Related.first->text(QAccessible::Name);
    return Names;
}

QColor TextColour(QWidget* W) {
    return W->palette().color(QPalette::Active, W->foregroundRole());
}

TEST_F(AppTest, FormHasItsCaptionFixedClientAreaPositionAndBorderIcons) {
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Гомонец"));
    EXPECT_EQ(Form1->size(), QSize(241, 264));
    EXPECT_EQ(Form1->minimumSize(), QSize(241, 264));
    EXPECT_EQ(Form1->maximumSize(), QSize(241, 264));
    EXPECT_EQ(Form1->pos(), QPoint(192, 109));
    const Qt::WindowFlags Flags = Form1->windowFlags();
    EXPECT_TRUE(Flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Form1->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(Form1->font().pointSize(), 8);
    EXPECT_FALSE(Form1->isVisible()) << "shown by the application's Run, not on creation";
    EXPECT_EQ(win::Application->MainForm(), Form1);
    EXPECT_EQ(win::FindControl(Form1->Handle()), Form1);
}

TEST_F(AppTest, EveryControlStandsWhereTheDescriptionPutsItWithItsText) {
    std::vector<QString> Created;
    for (QObject* Child : Form1->children())
        if (Child->isWidgetType())
            Created.push_back(Child->objectName());
    std::vector<QString> Described;
    for (const Control& C : Controls)
        Described.push_back(QString::fromLatin1(C.Name));
    EXPECT_EQ(Created, Described);

    for (const Control& C : Controls) {
        SCOPED_TRACE(C.Name);
        auto* W = Form1->findChild<QWidget*>(QString::fromLatin1(C.Name));
        ASSERT_NE(W, nullptr);
        EXPECT_STREQ(W->metaObject()->className(), C.Class);
        EXPECT_EQ(TextOf(W), QString::fromUtf8(C.Text));
        EXPECT_EQ(W->pos(), C.Geometry.topLeft());
        if (C.AutoSize) {
            auto* L = qobject_cast<QLabel*>(W);
            EXPECT_EQ(L->size(), L->sizeHint()) << "sized to its text";
            EXPECT_GE(L->width(), L->fontMetrics().horizontalAdvance(L->text()));
            // The substitute font comes within a few pixels of the designed sizes, so every
            // text stays clear of its neighbours and of the window's edge.
            EXPECT_NEAR(L->width(), C.Geometry.width(), 4);
            EXPECT_EQ(L->height(), C.Geometry.height());
            EXPECT_LE(L->geometry().right(), Form1->width() - 1);
        } else {
            EXPECT_EQ(W->size(), C.Geometry.size());
        }
        const bool OwnFont =
            std::strcmp(C.Name, "Label2") == 0 || std::strcmp(C.Name, "ProUrlLabel1") == 0;
        EXPECT_EQ(W->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(W->font().pointSize(), 8);
        EXPECT_EQ(W->font().underline(), std::strcmp(C.Name, "ProUrlLabel1") == 0);
        if (!OwnFont) {
            EXPECT_EQ(TextColour(W), QApplication::palette(W).color(W->foregroundRole()));
        }
        if (auto* L = qobject_cast<QLabel*>(W)) {
            EXPECT_EQ(L->alignment() & (Qt::AlignLeft | Qt::AlignTop),
                      Qt::AlignLeft | Qt::AlignTop);
        }
        EXPECT_TRUE(W->isEnabled());
        const QStringList Names = AccessibleNames(W);
        EXPECT_TRUE(Names.contains(QString::fromUtf8(C.ReadAs))) << Names.join(u'|').toStdString();
    }
    // A counter is read by its count, beside its label.
    Form1->Label1->setText(QStringLiteral("4500"));
    EXPECT_EQ(AccessibleNames(Form1->Label1),
              (QStringList{QStringLiteral("4500"), QStringLiteral("Байт отправлено")}));
    EXPECT_EQ(TextColour(Form1->Label2), QColor(0x80, 0x00, 0x00)) << "maroon";
    EXPECT_EQ(TextColour(Form1->ProUrlLabel1), QColor(0x00, 0x00, 0xFF)) << "blue";
    // The documentation installed with the program, found from where the program lies.
    EXPECT_EQ(
        Form1->ProUrlLabel1->Target(),
        QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/../share/gomonets/gomonets.html"))));
}

TEST_F(AppTest, ScreenReaderReadsAFrameTheChannelBoxByItsCaptionAndALink) {
    Form1->show();
    test::ProcessPostedMessages();
    QAccessibleInterface* Window = QAccessible::queryAccessibleInterface(Form1);
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->role(), QAccessible::Window);
    EXPECT_EQ(Window->text(QAccessible::Name), QStringLiteral("Гомонец"));

    QAccessibleInterface* Channel = QAccessible::queryAccessibleInterface(Form1->ComboBox1);
    ASSERT_NE(Channel, nullptr);
    EXPECT_EQ(Channel->role(), QAccessible::ComboBox);
    Form1->ComboBox1->setCurrentText(QStringLiteral("224.5.3.2"));
    EXPECT_EQ(Channel->text(QAccessible::Name), QStringLiteral("Канал"));
    EXPECT_EQ(Channel->text(QAccessible::Value), QStringLiteral("224.5.3.2"));
    // Its text field is still there to edit.
    bool EditableChild = false;
    for (int I = 0; I < Channel->childCount(); ++I)
        EditableChild |= Channel->child(I)->role() == QAccessible::EditableText;
    EXPECT_TRUE(EditableChild);

    QAccessibleInterface* Link = QAccessible::queryAccessibleInterface(Form1->ProUrlLabel1);
    ASSERT_NE(Link, nullptr);
    EXPECT_EQ(Link->role(), QAccessible::Link);
    EXPECT_EQ(Link->text(QAccessible::Name), QStringLiteral("gomonets.html"));
    EXPECT_EQ(Link->text(QAccessible::Value), Form1->ProUrlLabel1->Target().toString());
    ASSERT_NE(Link->actionInterface(), nullptr);
    EXPECT_EQ(Link->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // Pressed by the screen reader, it opens what a click opens: here no page is installed.
    Take({});
    Link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const test::Calls Boxes = Take({"MessageBoxA"});
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("could not be opened"), std::string::npos) << Boxes[0];
}

TEST_F(AppTest, FormFontIsTheNearestSansSerifAtEightPoints) {
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        << "fonts-liberation2 is missing (scripts/deps.sh installs it)";
    for (QWidget* W : Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(W->objectName().toStdString());
        QFontInfo Info(W->font());
        EXPECT_EQ(Info.family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(Info.pointSize(), 8);
    }
}

TEST_F(AppTest, ChannelBoxIsEditableWithItsFiveItemsAndKeepsTypedTextOutOfThem) {
    QComboBox* C = Form1->ComboBox1;
    EXPECT_TRUE(C->isEditable());
    QStringList Items;
    for (int I = 0; I < C->count(); ++I)
        Items << C->itemText(I);
    EXPECT_EQ(Items, (QStringList{QStringLiteral("224.0.0.1"), QStringLiteral("224.0.2.1"),
                                  QStringLiteral("224.2.0.1"), QStringLiteral("224.5.3.2"),
                                  QStringLiteral("224.3.2.4")}));
    // A typed channel confirmed with Enter is used, not added to the list.
    C->lineEdit()->setText(QStringLiteral("239.1.2.3"));
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(C->lineEdit(), &Enter);
    EXPECT_EQ(C->count(), 5);
    EXPECT_EQ(C->currentText(), QStringLiteral("239.1.2.3"));
}

TEST_F(AppTest, TabGoesStartAddressChannelStopAndStartHasTheFirstFocus) {
    Form1->show();
    QApplication::setActiveWindow(Form1);
    test::ProcessPostedMessages();
    auto Focused = [] {
        QWidget* F = QApplication::focusWidget();
        // The channel box's text field stands for the box.
        if (F != nullptr && F->parentWidget() == Form1->ComboBox1)
            F = Form1->ComboBox1;
        return F;
    };
    EXPECT_EQ(Focused(), Form1->Button1);
    std::vector<QWidget*> Order;
    for (int Step = 0; Step < 4; ++Step) {
        QKeyEvent Tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &Tab);
        Order.push_back(Focused());
    }
    EXPECT_EQ(Order, (std::vector<QWidget*>{Form1->Edit1, Form1->ComboBox1, Form1->Button2,
                                            Form1->Button1}));
}

TEST_F(AppTest, ReturnAndKeypadEnterPressTheFocusedButton) {
    Form1->show();
    QApplication::setActiveWindow(Form1);
    test::ProcessPostedMessages();
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } Keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& K : Keys) {
        SCOPED_TRACE(K.Key);
        for (QPushButton* Button : {Form1->Button1, Form1->Button2}) {
            Button->setFocus();
            test::ProcessPostedMessages();
            Take({});
            QKeyEvent Press(QEvent::KeyPress, K.Key, K.Modifiers);
            QApplication::sendEvent(Button, &Press);
            QKeyEvent Release(QEvent::KeyRelease, K.Key, K.Modifiers);
            QApplication::sendEvent(Button, &Release);
            // Start opens playback first, Stop closes the sockets first.
            const test::Calls Made = Take({"waveOutOpen", "closesocket", "WSACleanup"});
            EXPECT_FALSE(Made.empty()) << Button->text().toStdString() << " was not pressed";
            if (!Made.empty()) {
                EXPECT_EQ(Made.front().substr(0, Made.front().find('(')),
                          Button == Form1->Button1 ? "waveOutOpen" : "closesocket");
            }
        }
    }
}

TEST_F(AppTest, ComponentsCarryTheirSettings) {
    EXPECT_EQ(Form1->ACMIn1->BufferSize(), 225u);
    EXPECT_EQ(Form1->ACMIn1->NumBuffers(), 4);
    EXPECT_TRUE(Form1->ACMIn1->OnBufferFull);
    EXPECT_EQ(Form1->ACMOut1->NumBuffers(), 4);
    EXPECT_FALSE(Form1->ACMOut1->OnBufferPlayed);
    for (win::TComponent* C : std::initializer_list<win::TComponent*>{
             Form1->ACMIn1, Form1->ACMOut1, Form1->XPManifest1, Form1->CoolTrayIcon1})
        EXPECT_EQ(C->Owner(), Form1);

    TCoolTrayIcon* Tray = Form1->CoolTrayIcon1;
    EXPECT_EQ(Tray->Hint(), QStringLiteral("Гомонец"));
    EXPECT_TRUE(Tray->IconVisible()) << "in the tray from creation, before the first showing";
    EXPECT_TRUE(Tray->MinimizeToTray());
    EXPECT_TRUE(Tray->OnClick);
    // The program icon's two images as they are; the tray's sizes between them drawn from the
    // 16 x 16 one, pixel by pixel, for its letters stay legible there.
    const QIcon Own = Form1->windowIcon();
    for (int N : {16, 32})
        EXPECT_EQ(Tray->Icon().pixmap(QSize(N, N)).toImage(), Own.pixmap(QSize(N, N)).toImage());
    const QImage Small = Own.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int N : {20, 22, 24}) {
        SCOPED_TRACE(N);
        const QImage Image =
            Tray->Icon().pixmap(QSize(N, N)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Image.size(), QSize(N, N));
        int Differ = 0;
        for (int Y = 0; Y < N; ++Y)
            for (int X = 0; X < N; ++X)
                Differ += Image.pixel(X, Y) !=
                          Small.pixel((2 * X + 1) * 16 / (2 * N), (2 * Y + 1) * 16 / (2 * N));
        EXPECT_EQ(Differ, 0);
    }
    if (const char* Shots = std::getenv("GOMONETS_TRAY_ICON_SHOTS"))
        for (int N : {22, 24})
            Tray->Icon()
                .pixmap(QSize(N, N))
                .save(QString::fromUtf8(Shots) + QStringLiteral("/tray-icon-%1.png").arg(N));
}

TEST_F(AppTest, IconIsOneFileOfTwoSixteenColourImages) {
    QFile File(QStringLiteral(":/gomonets.ico"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    ASSERT_EQ(Bytes.size(), 1078);
    auto U8 = [&](int At) { return static_cast<unsigned char>(Bytes[At]); };
    auto U16 = [&](int At) { return U8(At) | U8(At + 1) << 8; };
    EXPECT_EQ(U16(0), 0);
    EXPECT_EQ(U16(2), 1) << "an icon";
    ASSERT_EQ(U16(4), 2);
    const int Sizes[] = {32, 16};
    for (int I = 0; I < 2; ++I) {
        const int Entry = 6 + 16 * I;
        EXPECT_EQ(U8(Entry), Sizes[I]);
        EXPECT_EQ(U8(Entry + 1), Sizes[I]);
        EXPECT_EQ(U8(Entry + 2), 16) << "colours";
        EXPECT_EQ(U16(Entry + 6), 4) << "bits per pixel";
    }

    QImageReader Reader(&File, "ico");
    File.seek(0);
    ASSERT_EQ(Reader.imageCount(), 2);
    std::vector<QSize> Read;
    for (int I = 0; I < 2; ++I) {
        ASSERT_TRUE(Reader.jumpToImage(I));
        QImage Image = Reader.read();
        ASSERT_FALSE(Image.isNull()) << Reader.errorString().toStdString();
        Read.push_back(Image.size());
        // The picture fills its image: some pixels are drawn, some are clear.
        int Clear = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                Clear += qAlpha(Image.pixel(X, Y)) == 0;
        EXPECT_GT(Clear, 0);
        EXPECT_LT(Clear, Image.width() * Image.height() / 2);
    }
    EXPECT_EQ(Read, (std::vector<QSize>{QSize(32, 32), QSize(16, 16)}));
    EXPECT_EQ(Form1->windowIcon().availableSizes().size(), 2);
}

} // namespace
