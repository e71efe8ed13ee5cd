// Writes a form's description from its Qt Designer file as a plain C++ table (FormTable.h),
// for the windows that are built without Qt. Nothing is written when the file does not fit.
// Usage: make_form_table <form.ui> <header>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QXmlStreamReader>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The file as a tree: small enough to hold whole, and easier to walk than the stream.
struct Node {
    QString Name;
    std::map<QString, QString> Attributes;
    QString Text;
    // The line the reader stood on once it had read the start tag; a FormError about this element
    // reports it.
    qint64 Line = 0;
    // Each node owns its children, and they stay where they are when the vector grows, so the raw
    // Node pointers handed out below are good as long as the root lives.
    std::vector<std::unique_ptr<Node>> Children;

    // Looks at direct children only and takes the first in file order; null when there is none.
    const Node* Child(const QString& Tag) const {
        for (const auto& C : Children)
            if (C->Name == Tag)
                return C.get();
        return nullptr;
    }
    // A missing attribute and an empty one both come back empty, so callers can only test for
    // emptiness.
    QString Attribute(const QString& Key) const {
        auto It = Attributes.find(Key);
        return It == Attributes.end() ? QString() : It->second;
    }
};

// The message starts with the line number; main puts the file name before it, which gives
// "form.ui:12: ...".
struct FormError : std::runtime_error {
    FormError(qint64 Line, const std::string& What)
        : std::runtime_error(std::to_string(Line) + ": " + What) {}
};

std::string Utf8(const QString& S) {
    return S.toStdString();
}

// Open is the path from the root to the element being read: a start tag hangs its node under the
// last entry and becomes the last itself, an end tag takes it off again.
std::unique_ptr<Node> ReadTree(QFile& File) {
    QXmlStreamReader Reader(&File);
    std::unique_ptr<Node> Root;
    std::vector<Node*> Open;
    while (!Reader.atEnd()) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto N = std::make_unique<Node>();
            N->Name = Reader.name().toString();
            N->Line = Reader.lineNumber();
            for (const auto& A : Reader.attributes())
                N->Attributes[A.name().toString()] = A.value().toString();
            // Taken before the move, which leaves N empty; the tree owns the node and Open merely
            // points at it.
            Node* Raw = N.get();
            if (Open.empty())
                Root = std::move(N);
            else
                Open.back()->Children.push_back(std::move(N));
            Open.push_back(Raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!Open.empty())
                Open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, so they are joined. The line
            // breaks and indentation between child elements gather here too.
            if (!Open.empty())
                Open.back()->Text += Reader.text();
            break;
        default:
            break;
        }
    }
    // A reading error also ends the loop above, so it has to be told apart from a proper end
    // before the tree is used.
    if (Reader.hasError())
        throw FormError(Reader.lineNumber(), "not well-formed XML: " + Utf8(Reader.errorString()));
    if (!Root || Root->Name != QStringLiteral("ui"))
        throw FormError(Reader.lineNumber(), "not a Qt Designer file: no <ui> element");
    return Root;
}

// Reads the number inside a child tag. A missing tag leaves Ok false, as do text that is no number
// and one too large for an int, so one test covers them. The error gives the parent's line, since
// the tag itself may not be there.
int Integer(const Node& Parent, const char* Tag, const std::string& Whose) {
    const Node* N = Parent.Child(QString::fromLatin1(Tag));
    bool Ok = false;
    const int Value = N == nullptr ? 0 : N->Text.trimmed().toInt(&Ok);
    if (!Ok)
        throw FormError(Parent.Line, Whose + ": <" + Tag + "> missing or not a whole number");
    return Value;
}

struct Font {
    std::string Name;
    int Size = 0;
    // A sum of the bits in FontOf: bold 1, italic 2, underline 4, strikeout 8, so bold and
    // underlined is 5.
    int Style = 0;
};

struct Control {
    std::string Class;
    std::string Name;
    qint64 Line = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption;
    Font ControlFont;
    // True while the control has no font property of its own; ControlFont then holds a copy of the
    // form's font.
    bool ParentFont = true;
    // The text colour; without a value the header names clWindowText instead.
    std::optional<unsigned> Color;
    // Stays -1 for a control that takes no focus. ReadTabOrder also relies on the -1 to notice a
    // stop given twice or left out.
    int TabOrder = -1;
    std::vector<std::string> Items;
    bool Editable = false;
    bool AutoSize = false;
    // Here and in URL, no value is written as nullptr, while an empty text is written as "".
    std::optional<std::string> AccessibleName;
    std::optional<std::string> URL;
};

struct Form {
    std::string ClassName;
    std::string Name;
    std::string Caption;
    int ClientWidth = 0, ClientHeight = 0;
    // Cleared only when the minimum and maximum sizes both equal the form's own size.
    bool Sizeable = true;
    Font FormFont;
    std::optional<unsigned> Color;
    std::vector<Control> Controls;
};

// The Qt classes that stand for the VCL's, and the palette role their text takes.
struct ClassMapping {
    const char* Qt;
    const char* Vcl;
    // The role name that ColorOf looks for in the widget's palette.
    const char* TextRole;
    bool TakesFocus;
};
constexpr ClassMapping Classes[] = {
    {"QLabel", "TLabel", "WindowText", false},
    {"QPushButton", "TButton", "ButtonText", true},
    {"QLineEdit", "TEdit", "Text", true},
    {"QComboBox", "TComboBox", "Text", true},
    {"TProUrlLabel", "TProUrlLabel", "WindowText", false},
};

// Null for a class outside the table, which ReadControl turns into an error, so a new kind of
// control needs its row in Classes first.
const ClassMapping* MappingOf(const QString& QtClass) {
    for (const ClassMapping& M : Classes)
        if (QtClass == QString::fromLatin1(M.Qt))
            return &M;
    return nullptr;
}

// Searches the direct children only, so the properties of a combo box's items are not mistaken for
// those of the box.
const Node* Property(const Node& Widget, const char* Name) {
    for (const auto& C : Widget.Children)
        if (C->Name == QStringLiteral("property") &&
            C->Attribute(QStringLiteral("name")) == QString::fromLatin1(Name))
            return C.get();
    return nullptr;
}

// The property's value of the given kind (<string>, <bool>, <rect>…), or null without one.
const Node* Value(const Node& Widget, const char* Name, const char* Kind,
                  const std::string& Whose) {
    // A property that is absent is no error and gives null; one that is there with another kind of
    // value is refused, so that it is not silently ignored.
    const Node* P = Property(Widget, Name);
    if (P == nullptr)
        return nullptr;
    const Node* V = P->Child(QString::fromLatin1(Kind));
    if (V == nullptr)
        throw FormError(P->Line, Whose + ": property " + Name + " is not a <" + Kind + ">");
    return V;
}

// The text is not trimmed, because blanks at the ends of a caption may be meant. An empty <string>
// gives an empty text, not nullopt.
std::optional<std::string> StringOf(const Node& W, const char* Name, const std::string& Whose) {
    const Node* V = Value(W, Name, "string", Whose);
    if (V == nullptr)
        return std::nullopt;
    return Utf8(V->Text);
}

// An absent property counts as false, and so does any text but "true".
bool BoolOf(const Node& W, const char* Name, const std::string& Whose) {
    const Node* V = Value(W, Name, "bool", Whose);
    return V != nullptr && V->Text.trimmed() == QStringLiteral("true");
}

// A font property over the font it inherits: what it leaves out stays as inherited.
Font FontOf(const Node& FontNode, Font Inherited, const std::string& Whose) {
    // Inherited is a copy, so changing it leaves the caller's font alone.
    if (const Node* F = FontNode.Child(QStringLiteral("family")))
        Inherited.Name = Utf8(F->Text.trimmed());
    if (FontNode.Child(QStringLiteral("pointsize")) != nullptr)
        Inherited.Size = Integer(FontNode, "pointsize", Whose);
    // Each tag sets or clears its own bit and leaves the others. From an inherited 1 (bold),
    // <bold>false</bold> with <italic>true</italic> gives 0, then 2.
    const std::pair<const char*, int> Styles[] = {
        {"bold", 1}, {"italic", 2}, {"underline", 4}, {"strikeout", 8}};
    for (const auto& [Tag, Bit] : Styles)
        if (const Node* S = FontNode.Child(QString::fromLatin1(Tag)))
            Inherited.Style = S->Text.trimmed() == QStringLiteral("true") ? Inherited.Style | Bit
                                                                          : Inherited.Style & ~Bit;
    return Inherited;
}

// The colour of one role in the active group of a palette property, as a TColor.
std::optional<unsigned> ColorOf(const Node& Widget, const char* Role, const std::string& Whose) {
    // The value tag has the same name as the property, hence "palette" twice.
    const Node* Palette = Value(Widget, "palette", "palette", Whose);
    const Node* Active = Palette == nullptr ? nullptr : Palette->Child(QStringLiteral("active"));
    if (Active == nullptr)
        return std::nullopt;
    for (const auto& R : Active->Children) {
        // The first entry with the role decides; the roles before it are passed over without a
        // look at their brushes.
        if (R->Attribute(QStringLiteral("role")) != QString::fromLatin1(Role))
            continue;
        const Node* Brush = R->Child(QStringLiteral("brush"));
        const Node* C = Brush == nullptr ? nullptr : Brush->Child(QStringLiteral("color"));
        if (C == nullptr)
            throw FormError(R->Line, Whose + ": palette role " + Role + " has no colour");
        // A negative component becomes a huge unsigned number here, so the one test against 255
        // below catches both ends.
        const auto Red = static_cast<unsigned>(Integer(*C, "red", Whose));
        const auto Green = static_cast<unsigned>(Integer(*C, "green", Whose));
        const auto Blue = static_cast<unsigned>(Integer(*C, "blue", Whose));
        if (Red > 255 || Green > 255 || Blue > 255)
            throw FormError(C->Line, Whose + ": colour component past 255");
        // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
        return Red | Green << 8 | Blue << 16;
    }
    return std::nullopt;
}

// Sets all four results or throws. The position may be negative and the size may be zero; only a
// negative size is refused.
void Rectangle(const Node& Widget, const std::string& Whose, int& Left, int& Top, int& Width,
               int& Height) {
    const Node* R = Value(Widget, "geometry", "rect", Whose);
    if (R == nullptr)
        throw FormError(Widget.Line, Whose + " has no geometry");
    Left = Integer(*R, "x", Whose);
    Top = Integer(*R, "y", Whose);
    Width = Integer(*R, "width", Whose);
    Height = Integer(*R, "height", Whose);
    if (Width < 0 || Height < 0)
        throw FormError(R->Line, Whose + ": negative size");
}

// Builds one control from its <widget>. Owner needs its FormFont filled in already, since that is
// what the control's font starts from.
Control ReadControl(const Node& W, const Form& Owner) {
    Control C;
    C.Name = Utf8(W.Attribute(QStringLiteral("name")));
    C.Line = W.Line;
    const QString QtClass = W.Attribute(QStringLiteral("class"));
    const ClassMapping* M = MappingOf(QtClass);
    if (M == nullptr)
        throw FormError(W.Line, "unknown widget class '" + Utf8(QtClass) + "' (" + C.Name + ")");
    if (C.Name.empty())
        throw FormError(W.Line, "a " + Utf8(QtClass) + " without a name");
    // Controls are kept as one flat list under the form, with no place for a parent, so nesting is
    // refused rather than flattened to wrong positions.
    for (const auto& Child : W.Children)
        if (Child->Name == QStringLiteral("widget") || Child->Name == QStringLiteral("layout"))
            throw FormError(Child->Line, C.Name + ": controls inside controls and layouts "
                                                  "are not supported");
    C.Class = M->Vcl;
    Rectangle(W, C.Name, C.Left, C.Top, C.Width, C.Height);
    C.Caption = StringOf(W, "text", C.Name).value_or(std::string());
    // The form's font stands unless the control has its own, and even then it supplies whatever
    // that one leaves out.
    C.ControlFont = Owner.FormFont;
    if (const Node* F = Value(W, "font", "font", C.Name)) {
        C.ControlFont = FontOf(*F, Owner.FormFont, C.Name);
        C.ParentFont = false;
    }
    // The role depends on the class: a button's text colour is looked up under ButtonText, an
    // edit's under Text.
    C.Color = ColorOf(W, M->TextRole, C.Name);
    for (const auto& Item : W.Children) {
        if (Item->Name != QStringLiteral("item"))
            continue;
        // An <item> holds its text in a property child just as a widget does, so StringOf can read
        // it.
        const std::optional<std::string> Text = StringOf(*Item, "text", C.Name);
        if (!Text)
            throw FormError(Item->Line, C.Name + ": an item without a text");
        C.Items.push_back(*Text);
    }
    // A combo box with items shows the current one, which replaces the caption read from "text".
    // Without currentIndex that is the first item; -1 means none is chosen and keeps the caption.
    // With three items, 2 is the last index accepted and 3 is an error.
    if (!C.Items.empty() && C.Class == "TComboBox") {
        int Current = 0;
        if (const Node* I = Value(W, "currentIndex", "number", C.Name)) {
            bool Ok = false;
            Current = I->Text.trimmed().toInt(&Ok);
            if (!Ok || Current < -1 || Current >= static_cast<int>(C.Items.size()))
                throw FormError(I->Line, C.Name + ": currentIndex outside its items");
        }
        if (Current >= 0)
            C.Caption = C.Items[static_cast<std::size_t>(Current)];
    }
    C.Editable = BoolOf(W, "editable", C.Name);
    C.AutoSize = BoolOf(W, "autoSize", C.Name);
    C.AccessibleName = StringOf(W, "accessibleName", C.Name);
    C.URL = StringOf(W, "URL", C.Name);
    return C;
}

// Searches by the VCL name, because a Control no longer knows its Qt class.
bool TakesFocus(const std::string& Vcl) {
    for (const ClassMapping& M : Classes)
        if (Vcl == M.Vcl)
            return M.TakesFocus;
    return false;
}

// Tab order as the file gives it; without <tabstops>, creation order.
void ReadTabOrder(const Node& Ui, Form& F) {
    const Node* Stops = Ui.Child(QStringLiteral("tabstops"));
    if (Stops == nullptr) {
        // Controls without focus use up no number: a label, an edit and a button get -1, 0 and 1.
        int Next = 0;
        for (Control& C : F.Controls)
            if (TakesFocus(C.Class))
                C.TabOrder = Next++;
        return;
    }
    int Next = 0;
    for (const auto& S : Stops->Children) {
        const std::string Name = Utf8(S->Text.trimmed());
        // ReadForm has already refused equal names, so at most one control can match.
        Control* Found = nullptr;
        for (Control& C : F.Controls)
            if (C.Name == Name)
                Found = &C;
        if (Found == nullptr)
            throw FormError(S->Line, "tab stop " + Name + " names no control");
        // An order already set means this list has named the control before; numbering it again
        // would leave a gap at its old place.
        if (Found->TabOrder >= 0)
            throw FormError(S->Line, "tab stop " + Name + " given twice");
        if (!TakesFocus(Found->Class))
            throw FormError(S->Line,
                            "tab stop " + Name + ": a " + Found->Class + " cannot take the focus");
        Found->TabOrder = Next++;
    }
    // The list has to be complete: a control still at -1 here would otherwise go into the table
    // without a place in the tab order.
    for (const Control& C : F.Controls)
        if (TakesFocus(C.Class) && C.TabOrder < 0)
            throw FormError(C.Line, C.Name + " takes the focus but is missing from <tabstops>");
}

// The order of the steps matters: the form's font comes before the controls that inherit it, and
// the tab order comes last because it looks controls up by name.
Form ReadForm(const Node& Ui) {
    Form F;
    const Node* Class = Ui.Child(QStringLiteral("class"));
    const Node* Top = Ui.Child(QStringLiteral("widget"));
    if (Class == nullptr || Top == nullptr)
        throw FormError(Ui.Line, "no <class> or no form <widget>");
    F.ClassName = Utf8(Class->Text.trimmed());
    F.Name = Utf8(Top->Attribute(QStringLiteral("name")));
    if (Top->Attribute(QStringLiteral("class")) != QStringLiteral("QWidget"))
        throw FormError(Top->Line, "the form must be a QWidget, not a " +
                                       Utf8(Top->Attribute(QStringLiteral("class"))));
    F.Caption = StringOf(*Top, "windowTitle", F.Name).value_or(std::string());
    // The form's position is read because Rectangle returns it, and then dropped; just the size
    // goes into the table.
    int Left = 0, TopEdge = 0;
    Rectangle(*Top, F.Name, Left, TopEdge, F.ClientWidth, F.ClientHeight);
    const Node* Least = Value(*Top, "minimumSize", "size", F.Name);
    const Node* Greatest = Value(*Top, "maximumSize", "size", F.Name);
    // One of the two limits alone leaves the form sizeable. A form of 400 by 300 is fixed only
    // when both its minimum and its maximum are 400 by 300.
    if (Least != nullptr && Greatest != nullptr) {
        const int Sizes[] = {Integer(*Least, "width", F.Name), Integer(*Least, "height", F.Name),
                             Integer(*Greatest, "width", F.Name),
                             Integer(*Greatest, "height", F.Name)};
        F.Sizeable = !(Sizes[0] == F.ClientWidth && Sizes[2] == F.ClientWidth &&
                       Sizes[1] == F.ClientHeight && Sizes[3] == F.ClientHeight);
    }
    const Node* FontNode = Value(*Top, "font", "font", F.Name);
    if (FontNode == nullptr)
        throw FormError(Top->Line, F.Name + " has no font");
    // There is nothing to inherit from, so a family or size left out stays empty or 0 and is
    // caught by the next test.
    F.FormFont = FontOf(*FontNode, {}, F.Name);
    if (F.FormFont.Name.empty() || F.FormFont.Size <= 0)
        throw FormError(FontNode->Line, F.Name + ": the form's font needs a family and a size");
    // For the form this is the background, under the Window role, whereas for a control it is the
    // colour of the text.
    F.Color = ColorOf(*Top, "Window", F.Name);
    for (const auto& Child : Top->Children) {
        if (Child->Name == QStringLiteral("layout"))
            throw FormError(Child->Line, "layouts are not supported: controls stand where "
                                         "their geometry puts them");
        if (Child->Name == QStringLiteral("widget"))
            F.Controls.push_back(ReadControl(*Child, F));
    }
    // Names must be unique because tab stops refer to controls by name and the header builds the
    // names of its item arrays from them. The later of two equal ones is reported.
    for (std::size_t I = 0; I < F.Controls.size(); ++I)
        for (std::size_t J = 0; J < I; ++J)
            if (F.Controls[I].Name == F.Controls[J].Name)
                throw FormError(F.Controls[I].Line, "two controls named " + F.Controls[I].Name);
    ReadTabOrder(Ui, F);
    return F;
}

// A string literal in octal escapes past ASCII, which no following character can extend.
std::string Literal(const std::string& S) {
    std::string Out = "\"";
    for (const char Ch : S) {
        // Where char is signed, a byte past 0x7F would be negative and would come out of the octal
        // format with far too many digits. As unsigned, the two UTF-8 bytes of é become \303\251.
        const auto U = static_cast<unsigned char>(Ch);
        if (Ch == '"' || Ch == '\\') {
            Out += '\\';
            Out += Ch;
        } else if (U < 0x20 || U >= 0x7F) {
            // An escape takes four characters and the closing null, so eight is room enough.
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\%03o", U);
            Out += Buf;
        } else {
            Out += Ch;
        }
    }
    return Out + "\"";
}

// No text gives the bare word nullptr, without quotes, so the table holds a null pointer and not a
// string.
std::string Literal(const std::optional<std::string>& S) {
    return S ? Literal(*S) : "nullptr";
}

// The text itself, for a reader of the header, where it fits on a comment line.
std::string Readable(const std::string& S) {
    // A line break inside the text would end the comment and leave the rest standing as code, so a
    // text with any control character gives an empty string.
    for (const char Ch : S)
        if (static_cast<unsigned char>(Ch) < 0x20)
            return {};
    return S;
}

std::string FontLiteral(const Font& F) {
    return "{" + Literal(F.Name) + ", " + std::to_string(F.Size) + ", " + std::to_string(F.Style) +
           "}";
}

// Otherwise is written as it stands, as the name of a constant; a given colour becomes a literal
// such as 0x000080FFu.
std::string ColorLiteral(const std::optional<unsigned>& C, const char* Otherwise) {
    if (!C)
        return Otherwise;
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "0x%08Xu", *C);
    return Buf;
}

// Puts the whole header together in memory. The arrays of items come first, then the controls that
// point to them, then the form that points to the controls, as each name must be declared before
// its use.
std::string Header(const Form& F, const std::string& Source) {
    std::ostringstream H;
    // The form's name begins each array's name, so the headers of several forms can be included
    // together: Form1 with ComboBox1 gives Form1ComboBox1Items.
    const std::string P = F.Name;
    H << "// " << F.Name << "'s form description, made by make_form_table from " << Source
      << ": edit that file, not this one.\n"
      << "#pragma once\n\n#include \"app/form/FormTable.h\"\n\nnamespace form {\n\n";
    for (const Control& C : F.Controls) {
        if (C.Items.empty())
            continue;
        H << "inline constexpr const char* " << P << C.Name << "Items[] = {\n";
        for (const std::string& Item : C.Items)
            H << "    " << Literal(Item) << ",\n";
        H << "};\n\n";
    }
    H << "inline constexpr TControlDesc " << P << "Controls[] = {\n";
    for (const Control& C : F.Controls) {
        const std::string Readout = Readable(C.Caption);
        if (!Readout.empty())
            H << "    // " << C.Name << ": " << Readout << "\n";
        // The values are written by position, so their order here and that of TControlDesc must be
        // changed together.
        H << "    {TControlClass::" << C.Class << ", " << Literal(C.Name) << ", " << C.Left << ", "
          << C.Top << ", " << C.Width << ", " << C.Height << ", " << Literal(C.Caption) << ", "
          << FontLiteral(C.ControlFont) << ", " << (C.ParentFont ? "true" : "false") << ", "
          << ColorLiteral(C.Color, "clWindowText") << ", " << C.TabOrder << ", ";
        // The same test as in the first loop: a control without items got no array there, so there
        // is no name to write.
        if (C.Items.empty())
            H << "nullptr, 0, ";
        else
            H << P << C.Name << "Items, " << C.Items.size() << ", ";
        H << (C.Editable ? "true" : "false") << ", " << (C.AutoSize ? "true" : "false") << ", "
          << Literal(C.AccessibleName) << ", " << Literal(C.URL) << "},\n";
    }
    H << "};\n\n";
    // The values again go by position, here those of TFormDesc. The count at the end must be that
    // of the Controls array.
    H << "// " << Readable(F.Caption) << "\n"
      << "inline constexpr TFormDesc " << P << "Description = {\n"
      << "    " << Literal(F.ClassName) << ", " << Literal(F.Name) << ", " << Literal(F.Caption)
      << ",\n"
      << "    " << F.ClientWidth << ", " << F.ClientHeight << ", "
      << (F.Sizeable ? "true" : "false") << ", " << FontLiteral(F.FormFont) << ", "
      << ColorLiteral(F.Color, "clBtnFace") << ",\n"
      << "    " << P << "Controls, " << F.Controls.size() << ",\n};\n\n"
      << "} // namespace form\n";
    return H.str();
}

// Beside the header, then renamed over it: a failed write leaves the old one or none.
bool WriteWhole(const std::string& Path, const std::string& Text) {
    const std::string Temporary = Path + ".tmp";
    {
        // Binary mode keeps the line ends as "\n" on every platform.
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Text;
        // Buffered text may fail only when it is pushed out, so the state is tested after the
        // flush. The block then closes the file before it is renamed, which Windows would refuse
        // for an open one.
        Out.flush();
        if (!Out) {
            std::remove(Temporary.c_str());
            return false;
        }
    }
    if (std::rename(Temporary.c_str(), Path.c_str()) != 0) {
        std::remove(Temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A wrong call returns 2 and a failure in the work returns 1, so a build script can tell them
    // apart.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_form_table <form.ui> <header>\n");
        return 2;
    }
    const QString Input = QString::fromLocal8Bit(argv[1]);
    QFile File(Input);
    if (!File.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_form_table: cannot read %s: %s\n", argv[1],
                     Utf8(File.errorString()).c_str());
        return 1;
    }
    std::string Text;
    try {
        const std::unique_ptr<Node> Ui = ReadTree(File);
        // The text is complete before the output is touched, so a form that is refused leaves an
        // existing header as it was. Only the file's name goes into it, which keeps the result the
        // same whatever directory the tool is run from.
        Text = Header(ReadForm(*Ui), Utf8(QFileInfo(Input).fileName()));
    } catch (const FormError& E) {
        std::fprintf(stderr, "%s:%s\n", argv[1], E.what());
        return 1;
    }
    if (!WriteWhole(argv[2], Text)) {
        std::fprintf(stderr, "make_form_table: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
