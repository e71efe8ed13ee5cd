// A window's form description as plain data, for windows built without Qt (the Win32 one).
// The tables themselves are generated from the .ui files by make_form_table.
#pragma once

#include <cstdint>

namespace form {

enum class TControlClass : std::uint8_t { TLabel, TButton, TEdit, TComboBox, TProUrlLabel };

// The VCL's font styles, as bits.
enum TFontStyle : std::uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// A TColor: 0x00BBGGRR as Win32's RGB() makes it, or a system colour, 0x80000000 | COLOR_*.
using TColor = std::uint32_t;
inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clWindowText = clSystemColor | 8u; // COLOR_WINDOWTEXT
inline constexpr TColor clBtnFace = clSystemColor | 15u;   // COLOR_BTNFACE

struct TFontDesc {
    const char* Name;
    std::int32_t Size; // points
    std::uint8_t Style;
};

// Strings are UTF-8; a pointer is null where the description gives nothing.
struct TControlDesc {
    TControlClass Class;
    const char* Name;
    std::int32_t Left, Top, Width, Height; // client pixels; the designed size of an AutoSize one
    const char* Caption;                   // the caption, or the text of an edit or combo box
    TFontDesc Font;                        // in effect, the form's where ParentFont
    bool ParentFont;
    TColor Color;          // of the text
    std::int32_t TabOrder; // -1 for a control that Tab passes by
    const char* const* Items;
    std::int32_t ItemCount;
    bool Editable; // a combo box that takes typed text besides its items
    bool AutoSize; // sized to its caption
    const char* AccessibleName;
    const char* URL; // what a link label opens
};

struct TFormDesc {
    const char* ClassName;
    const char* Name;
    const char* Caption;
    std::int32_t ClientWidth, ClientHeight;
    bool Sizeable; // bsSizeable; fixed (bsSingle) where the least and greatest size are the size
    TFontDesc Font;
    TColor Color;                 // of the client area
    const TControlDesc* Controls; // in creation order
    std::int32_t ControlCount;
};

} // namespace form
