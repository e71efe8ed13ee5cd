#include "app/qt/Accessibility.h"

#include "app/qt/ProUrlLabel.h"
#include "platform/forms/forms.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

class TFormAccessible : public QAccessibleWidget {
public:
    explicit TFormAccessible(QWidget* W) : QAccessibleWidget(W, QAccessible::Window) {}
};

class TNamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit TNamedComboBoxAccessible(QComboBox* W) : QAccessibleWidget(W, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentTextChanged(QString)"));
    }

    QString text(QAccessible::Text T) const override {
        auto* Box = static_cast<QComboBox*>(widget());
        switch (T) {
        case QAccessible::Name:
            return Box->accessibleName();
        case QAccessible::Value:
            return Box->currentText();
        default:
            return QAccessibleWidget::text(T);
        }
    }

    QStringList actionNames() const override {
        QStringList Names = QAccessibleWidget::actionNames();
        Names.prepend(showMenuAction());
        return Names;
    }
    void doAction(const QString& Action) override {
        if (Action == showMenuAction() || Action == pressAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(Action);
    }
};

class TLinkAccessible : public QAccessibleWidget {
public:
    explicit TLinkAccessible(TProUrlLabel* W) : QAccessibleWidget(W, QAccessible::Link) {}

    QString text(QAccessible::Text T) const override {
        auto* Label = static_cast<TProUrlLabel*>(widget());
        if (T == QAccessible::Name && Label->accessibleName().isEmpty())
            return Label->text();
        if (T == QAccessible::Value)
            return Label->Target().toString();
        return QAccessibleWidget::text(T);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& Action) override {
        if (Action == pressAction())
            static_cast<TProUrlLabel*>(widget())->Open();
    }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
    if (Object == nullptr || !Object->isWidgetType())
        return nullptr;
    auto* W = static_cast<QWidget*>(Object);
    if (auto* Label = qobject_cast<TProUrlLabel*>(Object))
        return new TLinkAccessible(Label);
    if (W->isWindow() && dynamic_cast<win::TForm*>(W) != nullptr)
        return new TFormAccessible(W);
    (void)ClassName;
    return nullptr;
}

} // namespace

void ReadByItsName(QComboBox* Box) {
    // Qt's own factory answers for every QComboBox before any installed one; an interface
    // registered for the object first is the one that is found.
    if (Box->isEditable() && !Box->accessibleName().isEmpty())
        QAccessible::registerAccessibleInterface(new TNamedComboBoxAccessible(Box));
}

void InstallAccessibility() {
    static const bool Installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)Installed;
}
