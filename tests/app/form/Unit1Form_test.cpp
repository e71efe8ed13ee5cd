// The Qt window against the table generated from the same .ui: the window without Qt is built
// from the table, so whatever the two disagree on, the two windows would disagree on.
#include "app/form/Unit1Form.h"
#include "tests/app/qt/AppFixture.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using test::AppTest;

// These are exact class names, compared with the metaobject's, so a subclass in place of the
// expected class fails. A value outside the cases gives an empty name, which matches no widget.
const char* QtClassOf(form::TControlClass Class) {
    switch (Class) {
    case form::TControlClass::TLabel:
        return "QLabel";
    case form::TControlClass::TButton:
        return "QPushButton";
    case form::TControlClass::TEdit:
        return "QLineEdit";
    case form::TControlClass::TComboBox:
        return "QComboBox";
    case form::TControlClass::TProUrlLabel:
        return "TProUrlLabel";
    }
    return "";
}

// qobject_cast accepts derived classes too. An editable combo box gives the text in its field, and
// a widget of another kind gives an empty string.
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

// Style is a set of bits, and each is checked both ways, so an extra style fails as well as an
// absent one. QFont::family gives the name that was asked for, so the check holds even where the
// system substitutes another font.
void ExpectFont(const QFont& Font, const form::TFontDesc& Desc) {
    EXPECT_EQ(Font.family(), QString::fromUtf8(Desc.Name));
    EXPECT_EQ(Font.pointSize(), Desc.Size);
    EXPECT_EQ(Font.bold(), (Desc.Style & form::fsBold) != 0);
    EXPECT_EQ(Font.italic(), (Desc.Style & form::fsItalic) != 0);
    EXPECT_EQ(Font.underline(), (Desc.Style & form::fsUnderline) != 0);
    EXPECT_EQ(Font.strikeOut(), (Desc.Style & form::fsStrikeOut) != 0);
}

// A system colour is whatever the style gives the role; any other is the colour itself.
void ExpectColour(QWidget* W, QPalette::ColorRole Role, form::TColor Color) {
    // The Active group is named so that the result does not depend on whether the window has the
    // focus.
    const QColor Shown = W->palette().color(QPalette::Active, Role);
    // Other colours keep red in the lowest byte: 0xFF0000 gives QColor(0, 0, 255), which is blue.
    if (Color & form::clSystemColor)
        EXPECT_EQ(Shown, QApplication::palette(W).color(QPalette::Active, Role));
    else
        EXPECT_EQ(Shown, QColor(static_cast<int>(Color & 0xFF), static_cast<int>(Color >> 8 & 0xFF),
                                static_cast<int>(Color >> 16 & 0xFF)));
}

// The table's rows as a vector, for the loops and algorithms below. Its length comes from
// ControlCount, not from the array.
const std::vector<form::TControlDesc>
    Controls(form::Form1Controls, form::Form1Controls + form::Form1Description.ControlCount);

TEST_F(AppTest, FormIsWhatItsTableDescribes) {
    const form::TFormDesc& D = form::Form1Description;
    // Controls trusts this count: too small and rows would go unchecked, too large and it would
    // read past the array.
    EXPECT_EQ(D.ControlCount, static_cast<std::int32_t>(std::size(form::Form1Controls)));
    EXPECT_EQ(Form1->objectName(), QString::fromUtf8(D.Name));
    EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8(D.Caption));
    EXPECT_EQ(Form1->size(), QSize(D.ClientWidth, D.ClientHeight));
    // A window of fixed size has equal minimum and maximum sizes. The comparison works both ways,
    // so a sizeable form must not have them equal.
    EXPECT_EQ(Form1->minimumSize() == Form1->maximumSize(), !D.Sizeable);
    ExpectFont(Form1->font(), D.Font);
    ExpectColour(Form1, QPalette::Window, D.Color);
}

TEST_F(AppTest, EveryControlIsWhatItsRowDescribesInTheRowsOrder) {
    std::vector<QString> Created;
    // Qt lists children in the order they were added. Children that are not widgets, such as the
    // tray icon, have no row and are skipped.
    for (QObject* Child : Form1->children())
        if (Child->isWidgetType())
            Created.push_back(Child->objectName());
    std::vector<QString> Described;
    for (const form::TControlDesc& C : Controls)
        Described.push_back(QString::fromUtf8(C.Name));
    EXPECT_EQ(Created, Described) << "creation order, nothing undescribed";

    for (const form::TControlDesc& C : Controls) {
        SCOPED_TRACE(C.Name);
        // Direct children only, so that a widget inside a control, such as a combo box's text
        // field, is never taken for the control.
        auto* W = Form1->findChild<QWidget*>(QString::fromUtf8(C.Name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(W, nullptr);
        EXPECT_STREQ(W->metaObject()->className(), QtClassOf(C.Class));
        EXPECT_EQ(W->pos(), QPoint(C.Left, C.Top));
        if (C.AutoSize) {
            // Sized to its text in the substitute font, within a few pixels of the design.
            EXPECT_EQ(W->size(), W->sizeHint());
            EXPECT_NEAR(W->width(), C.Width, 4);
            EXPECT_EQ(W->height(), C.Height);
        } else {
            EXPECT_EQ(W->size(), QSize(C.Width, C.Height));
        }
        EXPECT_EQ(TextOf(W), QString::fromUtf8(C.Caption));
        ExpectFont(W->font(), C.Font);
        // Qt sets this attribute when a widget is given a font of its own. The same font inherited
        // from the form would pass the check above but not this one.
        EXPECT_EQ(W->testAttribute(Qt::WA_SetFont), !C.ParentFont);
        ExpectColour(W, W->foregroundRole(), C.Color);
        EXPECT_EQ(W->accessibleName(),
                  C.AccessibleName ? QString::fromUtf8(C.AccessibleName) : QString());
        // A negative TabOrder marks a control where Tab does not stop.
        EXPECT_EQ((W->focusPolicy() & Qt::TabFocus) != 0, C.TabOrder >= 0);

        // Other controls leave the list empty and Editable false, so a row that gives items to
        // something other than a combo box fails too.
        QStringList Items;
        bool Editable = false;
        if (auto* Box = qobject_cast<QComboBox*>(W)) {
            for (int I = 0; I < Box->count(); ++I)
                Items << Box->itemText(I);
            Editable = Box->isEditable();
        }
        QStringList DescribedItems;
        for (std::int32_t I = 0; I < C.ItemCount; ++I)
            DescribedItems << QString::fromUtf8(C.Items[I]);
        EXPECT_EQ(Items, DescribedItems);
        EXPECT_EQ(Editable, C.Editable);

        // Null for a control that is not a link, and its row then has to have no URL.
        auto* Link = qobject_cast<TProUrlLabel*>(W);
        EXPECT_EQ(Link ? Link->URL() : QString(), C.URL ? QString::fromUtf8(C.URL) : QString());
    }
}

TEST_F(AppTest, TabGoesThroughTheControlsInTheTablesTabOrder) {
    std::vector<form::TControlDesc> Stops;
    std::copy_if(Controls.begin(), Controls.end(), std::back_inserter(Stops),
                 [](const form::TControlDesc& C) { return C.TabOrder >= 0; });
    std::sort(Stops.begin(), Stops.end(),
              [](const auto& A, const auto& B) { return A.TabOrder < B.TabOrder; });
    ASSERT_FALSE(Stops.empty());
    // The numbers have to run from 0 without gaps or repeats: 0, 1, 3 fails at index 2, and 0, 1,
    // 1 fails there as well.
    for (std::size_t I = 0; I < Stops.size(); ++I)
        EXPECT_EQ(Stops[I].TabOrder, static_cast<std::int32_t>(I)) << Stops[I].Name;

    // The form's own focus chain, as far as Tab stops in it: the combo box's text field
    // belongs to the box and is not a control of the form.
    std::vector<QString> Chain;
    auto* First = Form1->findChild<QWidget*>(QString::fromUtf8(Stops.front().Name));
    ASSERT_NE(First, nullptr);
    // The focus chain is a ring through every widget of the window, so the walk starts at the
    // first stop to give a list that can be compared in order. The size limit ends the loop if the
    // ring never comes back to First.
    QWidget* W = First;
    do {
        if (W->parentWidget() == Form1 && (W->focusPolicy() & Qt::TabFocus))
            Chain.push_back(W->objectName());
        W = W->nextInFocusChain();
    } while (W != First && Chain.size() <= Controls.size());
    std::vector<QString> Described;
    for (const form::TControlDesc& C : Stops)
        Described.push_back(QString::fromUtf8(C.Name));
    EXPECT_EQ(Chain, Described);
}

} // namespace
