// The controls of a form description, made as child windows of a Win32 form: class, place,
// caption, font, colour, tab order, a combo box's items.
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
    // controls that Tab stops at by their tab order.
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
