// A start where no graphical display can be opened: one line on stderr and status 1.
#pragma once

// Call before the QApplication is made, and DisplayOpened once it exists. In between, Qt's
// messages are held back: should Qt fail to open a display (it would abort, with several lines
// about its platform plugin), the program prints one line and exits with status 1 instead;
// otherwise they are passed on as they came.
void ExitQuietlyWithoutDisplay();
void DisplayOpened();
