// What a screen reader is told about the main window's controls, where Qt's own account says
// less than the controls' captions do.
#pragma once

class QComboBox;

// Installs, once, the accessible objects for a form, read as a frame (Qt's plain widget reads
// as a filler), and for the link label, read as a link that can be pressed.
void InstallAccessibility();

// An editable combo box with an accessible name of its own is read by that name, with its text
// as its value; on Linux Qt names such a box by its text. Call it before anything asks.
void ReadByItsName(QComboBox* Box);
