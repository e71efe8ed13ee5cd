// A settings file as tests see it: its whole text, written or read, and the value of one key.
#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace test {

// The text of the file at Path, or "(none)" when there is none.
inline std::string ReadSettingsFile(const QString& Path) {
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return "(none)";
    return F.readAll().toStdString();
}

inline void WriteSettingsFile(const QString& Path, const std::string& Text) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text.data(), static_cast<qint64>(Text.size()));
}

// The value of Key in Text, CR LF lines below a section's name, or "(absent)".
inline std::string SettingsEntry(const std::string& Text, const std::string& Key) {
    const std::string Line = "\r\n" + Key + "=";
    const std::size_t At = Text.find(Line);
    if (At == std::string::npos)
        return "(absent)";
    const std::size_t From = At + Line.size();
    return Text.substr(From, Text.find("\r\n", From) - From);
}

} // namespace test
