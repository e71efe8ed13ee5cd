// The link label: its colours through a click, its pointer, and the address it opens.
#include "app/ProUrlLabel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by its name when an https address is opened, so the slot's name and this
    // string must agree. Other schemes do not come here.
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    // The registration is process-wide and would outlast this object.
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    std::vector<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl& Url) { Opened.push_back(Url); }
};

// Asks for the label's own foreground role in the Active group, so the answer does not depend on
// which window has the focus.
QColor Colour(const QLabel& L) {
    return L.palette().color(QPalette::Active, L.foregroundRole());
}

void Mouse(QWidget& W, QEvent::Type Type, Qt::MouseButton Button, QPoint At) {
    // Qt's held buttons include the one just pressed, but no longer the one just released.
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonPress ? Button : Qt::NoButton;
    QMouseEvent E(Type, QPointF(At), W.mapToGlobal(QPointF(At)), Button, Held, Qt::NoModifier);
    // Delivered before the call returns, so a test can check the label on the next line without
    // running an event loop.
    QCoreApplication::sendEvent(&W, &E);
}

const QColor Blue(0, 0, 0xFF), Red(0xFF, 0, 0), Navy(0, 0, 0x80);

// One label goes through all the steps, each starting from the colour the last one left, so their
// order matters.
TEST(ProUrlLabel, IsBlueUntilClickedRedWhileHeldNavyAfterAndOpensItsAddress) {
    Browser B;
    TProUrlLabel L;
    // The points below depend on this size: x runs from 0 to 100 and y from 0 to 20. Thus {90, 20}
    // is on the last row inside, while {150, 10} and {10, 40} are outside.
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

} // namespace

#include "ProUrlLabel_test.moc"
