// TProUrlLabel: a label that opens its web address in the desktop's browser when clicked. An
// address without a scheme names a file relative to the program's directory, such as the
// documentation installed beside it. When nothing opens it, the error display says so.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QUrl>

class TProUrlLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)

public:
    explicit TProUrlLabel(QWidget* Parent = nullptr);

    QString URL() const { return FURL; }
    void SetURL(const QString& Value) { FURL = Value; }
    // What a click opens.
    QUrl Target() const;
    // Opens it, as a click does (a screen reader's press).
    void Open();

    // The text's colour while the left button is held on the label, and after the first
    // click; until then it keeps the colour it was given.
    static constexpr QColor PressedColor{0xFF, 0x00, 0x00};
    static constexpr QColor VisitedColor{0x00, 0x00, 0x80};

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QColor TextColor() const;
    void SetTextColor(const QColor& Color);

    QString FURL;
    QColor FColorBeforePress;
    bool FPressed = false;
};
