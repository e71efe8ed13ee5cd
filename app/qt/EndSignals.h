// SIGTERM and SIGINT end the program as a close of its main window does.
#pragma once

// From then on, either signal asks the main form to close, from the message loop: the close
// query, the form storage's save and the normal shut-down follow as after the user's close.
// Boxes, open or to come, are answered at once (their texts go to standard error): nobody is
// there to answer them at the end of a session. When the end takes longer than a few seconds
// (a main thread that waits for a device), SIGALRM ends the program.
// Once the loop has ended, the signals take their default action again. A signal that was
// ignored when the program started stays ignored.
// Needs the QApplication; call it once.
void CloseMainFormOnEndSignals();
