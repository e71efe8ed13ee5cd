// TProUrlLabel: a label that opens its web address with the desktop's handler when clicked. An
// address without a scheme names a file relative to the program's directory, such as the
// documentation installed beside it. When nothing opens it, the error display says so.
#pragma once

#include "app/win32/WinControl.h"
#include "platform/forms/win32/forms.h"

#include <string>

class TProUrlLabel : public TWinControl {
public:
    // Takes over the label's mouse: the hand cursor, the colours of a press and a visit.
    TProUrlLabel(win::TForm& Form, win::HWND Handle, win::DWORD Color);
    ~TProUrlLabel() override;

    std::string URL() const { return FURL; }
    void SetURL(std::string Value) { FURL = std::move(Value); }
    // What a click opens: the address itself, or the file's full path.
    std::string Target() const;
    // Opens it, as a click does.
    void Open();

    win::DWORD Color() const { return FColor; }
    // The text's colour while the left button is held on the label, and after the first
    // click; until then it keeps the colour it was given. 0x00BBGGRR.
    static constexpr win::DWORD PressedColor = 0x000000FFu; // red
    static constexpr win::DWORD VisitedColor = 0x00800000u; // navy

private:
    friend struct TProUrlLabelWindow;
    void SetColor(win::DWORD Value);
    void Pressed();
    void Released(bool Inside);

    win::TForm& FForm;
    std::string FURL;
    win::DWORD FColor;
    win::DWORD FColorBeforePress = 0;
    bool FPressed = false;
};
