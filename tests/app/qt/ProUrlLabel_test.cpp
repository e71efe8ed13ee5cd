// The link label: its colours through a click, its pointer, and the address it opens.
#include "app/qt/ProUrlLabel.h"
#include "platform/forms/forms.h"
#include "platform/sim/CallLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    std::vector<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl& Url) { Opened.push_back(Url); }
};

QColor Colour(const QLabel& L) {
    return L.palette().color(QPalette::Active, L.foregroundRole());
}

void Mouse(QWidget& W, QEvent::Type Type, Qt::MouseButton Button, QPoint At) {
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonPress ? Button : Qt::NoButton;
    QMouseEvent E(Type, QPointF(At), W.mapToGlobal(QPointF(At)), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &E);
}

const QColor Blue(0, 0, 0xFF), Red(0xFF, 0, 0), Navy(0, 0, 0x80);

TEST(ProUrlLabel, IsBlueUntilClickedRedWhileHeldNavyAfterAndOpensItsAddress) {
    Browser B;
    TProUrlLabel L;
    L.resize(101, 21);
    L.SetURL(QStringLiteral("https://example.org/gomonets"));
    EXPECT_EQ(L.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Colour(L), Blue);

    // Pressed and released away from the label: taken back.
    Mouse(L, QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    EXPECT_EQ(Colour(L), Red);
    Mouse(L, QEvent::MouseButtonRelease, Qt::LeftButton, {150, 10});
    EXPECT_EQ(Colour(L), Blue);
    EXPECT_TRUE(B.Opened.empty());

    // Other buttons do nothing.
    Mouse(L, QEvent::MouseButtonPress, Qt::RightButton, {10, 10});
    Mouse(L, QEvent::MouseButtonRelease, Qt::RightButton, {10, 10});
    EXPECT_EQ(Colour(L), Blue);
    EXPECT_TRUE(B.Opened.empty());

    Mouse(L, QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    EXPECT_EQ(Colour(L), Red);
    Mouse(L, QEvent::MouseButtonRelease, Qt::LeftButton, {90, 20});
    EXPECT_EQ(Colour(L), Navy);
    ASSERT_EQ(B.Opened.size(), 1u);
    EXPECT_EQ(B.Opened[0], QUrl(QStringLiteral("https://example.org/gomonets")));

    // Visited it stays: a later press taken back returns to navy.
    Mouse(L, QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    EXPECT_EQ(Colour(L), Red);
    Mouse(L, QEvent::MouseButtonRelease, Qt::LeftButton, {10, 40});
    EXPECT_EQ(Colour(L), Navy);
    EXPECT_EQ(B.Opened.size(), 1u);
}

// The boxes that the simulated message box recorded since the log was last taken.
std::vector<std::string> Boxes() {
    std::vector<std::string> Out;
    for (const std::string& Call : sim::Log().Take())
        if (Call.rfind("MessageBoxA(", 0) == 0)
            Out.push_back(Call.substr(Call.find(", ") + 2));
    return Out;
}

TEST(ProUrlLabel, AddressThatNothingOpensShowsABoxThatSaysSo) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Page = Dir.filePath(QStringLiteral("gomonets.html"));
    QFile(Page).open(QIODevice::WriteOnly);
    const QString Missing = Dir.filePath(QStringLiteral("missing.html"));
    // No program on the path opens anything: no xdg-open, no browser.
    const QByteArray Path = qgetenv("PATH");
    qputenv("PATH", Dir.path().toUtf8());
    sim::Log().Clear();
    win::Application->SetTitle("Гомонец");
    TProUrlLabel L;
    L.resize(101, 21);
    for (const QString& File : {Page, Missing}) {
        SCOPED_TRACE(File.toStdString());
        L.SetURL(QUrl::fromLocalFile(File).toString());
        Mouse(L, QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
        Mouse(L, QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10});
        EXPECT_EQ(Boxes(),
                  std::vector<std::string>{"\"The address " +
                                           QUrl::fromLocalFile(File).toString().toStdString() +
                                           " could not be opened.\", \"Гомонец\", 0x10)"});
    }
    qputenv("PATH", Path);
}

TEST(ProUrlLabel, AddressWithoutSchemeIsAFileBesideTheProgram) {
    TProUrlLabel L;
    L.SetURL(QStringLiteral("../share/gomonets/gomonets.html"));
    EXPECT_EQ(L.Target(), QUrl::fromLocalFile(
                              QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/gomonets/gomonets.html"))));
    L.SetURL(QStringLiteral("https://example.org/a"));
    EXPECT_EQ(L.Target(), QUrl(QStringLiteral("https://example.org/a")));
}

} // namespace

#include "ProUrlLabel_test.moc"
