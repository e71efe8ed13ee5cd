#include "app/ProUrlLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

TProUrlLabel::TProUrlLabel(QWidget* Parent) : QLabel(Parent) {
    setCursor(Qt::PointingHandCursor);
    SetTextColor(QColor(0x00, 0x00, 0xFF));
}

QColor TProUrlLabel::TextColor() const {
    return palette().color(QPalette::Active, foregroundRole());
}

void TProUrlLabel::SetTextColor(const QColor& Color) {
    QPalette P = palette();
    // The Disabled group is left as it was, so a disabled label keeps its own colour.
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
    // Saved before the press colour is set, so that a cancelled press can restore it; after a
    // first click this is VisitedColor.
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
    if (!FURL.isEmpty())
        QDesktopServices::openUrl(QUrl(FURL));
}
