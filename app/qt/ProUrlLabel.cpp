#include "app/qt/ProUrlLabel.h"

#include "platform/exception.h"
#include "platform/forms/forms.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPalette>

TProUrlLabel::TProUrlLabel(QWidget* Parent) : QLabel(Parent) {
    setCursor(Qt::PointingHandCursor);
    SetTextColor(QColor(0x00, 0x00, 0xFF));
}

QColor TProUrlLabel::TextColor() const {
    return palette().color(QPalette::Active, foregroundRole());
}

void TProUrlLabel::SetTextColor(const QColor& Color) {
    QPalette P = palette();
    P.setColor(QPalette::Active, foregroundRole(), Color);
    P.setColor(QPalette::Inactive, foregroundRole(), Color);
    setPalette(P);
}

void TProUrlLabel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(Event);
        return;
    }
    FPressed = true;
    FColorBeforePress = TextColor();
    SetTextColor(PressedColor);
    Event->accept();
}

void TProUrlLabel::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !FPressed) {
        QLabel::mouseReleaseEvent(Event);
        return;
    }
    FPressed = false;
    Event->accept();
    // Released away from the label, the press is taken back.
    if (!rect().contains(Event->position().toPoint())) {
        SetTextColor(FColorBeforePress);
        return;
    }
    SetTextColor(VisitedColor);
    Open();
}

void TProUrlLabel::Open() {
    if (FURL.isEmpty())
        return;
    const QUrl Address = Target();
    // A click that opens nothing must not pass unnoticed: no browser or file handler is
    // installed, or the page is missing.
    if ((Address.isLocalFile() && !QFileInfo::exists(Address.toLocalFile())) ||
        !QDesktopServices::openUrl(Address))
        win::Application->ShowException(win::Exception(
            "The address " + Address.toString().toStdString() + " could not be opened"));
}

QUrl TProUrlLabel::Target() const {
    const QUrl Url(FURL);
    if (!Url.isRelative())
        return Url;
    return QUrl::fromLocalFile(
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(FURL)));
}
