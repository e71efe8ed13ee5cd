// Texts of a settings file written on Windows, which holds the system's ANSI code page: on
// Cyrillic machines the Windows Cyrillic one (code page 1251).
#pragma once

#include <QByteArrayView>
#include <QString>

bool IsUtf8(QByteArrayView Bytes);

// Every byte one character; the one byte that the code page leaves unassigned (0x98) reads as
// U+FFFD.
QString FromWindowsCyrillic(QByteArrayView Bytes);
