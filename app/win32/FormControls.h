// The controls of a form description, made as child windows of a Win32 form: class, place,
// caption, font, colour, tab order, a combo box's items, the names a screen reader reads.
#pragma once

#include "app/form/FormTable.h"
#include "platform/forms/win32/forms.h"

#include <map>
#include <tuple>

class TFormControls {
public:
    explicit TFormControls(win::TForm& Form) : FForm(Form) {}
    ~TFormControls();
    TFormControls(const TFormControls&) = delete;
    TFormControls& operator=(const TFormControls&) = delete;

    // Makes every control in creation order, known to the form by its name; then orders the
    // controls that Tab stops at by their tab order, and puts each label that names a box
    // (LabelNaming) just before it.
    void Make(const form::TControlDesc* Controls, int Count);

    // The size that an AutoSize control takes for its caption in its font.
    static void SizeToText(win::HWND Control);

private:
    win::HWND MakeOne(const form::TControlDesc& Desc, int Id);
    void* Font(const form::TFontDesc& Desc);

    win::TForm& FForm;
    std::map<std::tuple<std::string, int, int>, void*> FFonts; // name, points, style
};

// The system's class of each kind of control.
const wchar_t* SystemClassOf(form::TControlClass Class);

// Windows' accessibility reads an edit or a combo box by the text of the static control just
// before it in the window order, and a button or a label by its own text.
constexpr bool NamedByALabel(form::TControlClass Class) {
    return Class == form::TControlClass::TEdit || Class == form::TControlClass::TComboBox;
}

constexpr bool SameText(const char* A, const char* B) {
    if (A == nullptr || B == nullptr)
        return A == B;
    for (; *A != '\0' && *A == *B; ++A, ++B) {
    }
    return *A == *B;
}

// The label whose caption is the accessible name of the box Controls[Index], or -1 where the
// control is no such box or no label says its name.
constexpr int LabelNaming(const form::TControlDesc* Controls, int Count, int Index) {
    const form::TControlDesc& Box = Controls[Index];
    if (!NamedByALabel(Box.Class) || Box.AccessibleName == nullptr)
        return -1;
    for (int I = 0; I < Count; ++I)
        if (Controls[I].Class == form::TControlClass::TLabel &&
            SameText(Controls[I].Caption, Box.AccessibleName))
            return I;
    return -1;
}

// Whether every accessible name of a description is what Windows reads for its control: a
// button's or a label's own caption, or a label of that caption that names no other box.
constexpr bool NamesReadAsDescribed(const form::TControlDesc* Controls, int Count) {
    for (int I = 0; I < Count; ++I) {
        const form::TControlDesc& C = Controls[I];
        if (C.AccessibleName == nullptr)
            continue;
        if (!NamedByALabel(C.Class)) {
            if (!SameText(C.AccessibleName, C.Caption))
                return false;
            continue;
        }
        const int Label = LabelNaming(Controls, Count, I);
        if (Label < 0)
            return false;
        for (int J = 0; J < I; ++J)
            if (LabelNaming(Controls, Count, J) == Label)
                return false;
    }
    return true;
}
