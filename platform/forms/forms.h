// The application object and the form base, over the toolkit that the target's system has: Qt
// Widgets on Linux, the system's own windows on Windows.
#pragma once

// The toolkit-free halves, which both toolkits' classes derive from.
#include "platform/forms/Application.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/XPManifest.h"

// The toolkit's TApplication and TForm. The target's system decides the toolkit (as WIN32 does
// for the build), so the compiler's own _WIN32 picks the header: every file that includes this
// one sees the forms that it is built with, whatever target builds it and without an include
// path that each such target would have to carry.
#if defined(_WIN32)
#include "platform/forms/win32/forms.h"
#else
#include "platform/forms/qt/forms.h"
#endif
