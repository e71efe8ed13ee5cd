// TFormStorage: a form's placement and the texts of some of its controls, kept in the settings
// file.
#pragma once

#include "platform/classes.h"
#include "platform/forms/forms.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// Reads the file each time its form is about to be shown, and writes it when a close of the
// form goes ahead (the desktop session's end included) and, unless that save succeeded, while
// the form is destroyed. Nothing is written before the first reading. Errors are shown by the
// application's error display; none leaves these calls.
class TFormStorage : public win::TComponent {
public:
    // Create it after the form's controls; the form destroys it after BeforeDestruction.
    explicit TFormStorage(win::TForm* AOwner);
    ~TFormStorage() override;

    // The name handed to the profile functions; by default the program file's name with its
    // extension replaced by ".INI".
    const QString& IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString& Value) { FIniFileName = Value; }
    // By default the form's object name.
    const QString& IniSection() const { return FIniSection; }
    void SetIniSection(const QString& Value) { FIniSection = Value; }
    // Lines "Control.Property": a control of the form found by its object name, and its text
    // property ("Text"), stored under the key "Control_Property". Lines naming no control or no
    // such property are passed over.
    const QStringList& StoredProps() const { return FStoredProps; }
    void SetStoredProps(const QStringList& Value) { FStoredProps = Value; }

    void LoadSettings();
    void SaveSettings(bool AtDestroy);

    // Set by every reading; nothing is saved before.
    bool SettingsLoaded() const { return FSettingsLoaded; }
    // Cleared by every reading, set by a save that wrote every entry.
    bool SettingsSaved() const { return FSettingsSaved; }

    // "X.INI" for a program file X or X.ext, without the directory.
    static QString DefaultIniFileName(const QString& ProgramFile);

private:
    struct TStoredProp {
        QObject* Control;
        QByteArray Property; // the Qt property
        QString Key;
    };
    std::vector<TStoredProp> StoredControls() const;

    void ReadSettings();
    void WriteSettings(bool AtDestroy);
    void SessionEnding();

    // Stored texts that were no UTF-8, as the boxes showed them after the reading and as the
    // file held them, by key.
    struct TKeptValue {
        QString Text;
        QByteArray Bytes;
    };
    std::map<QString, TKeptValue> FKeptValues;

    QPointer<win::TForm> FForm;
    win::TFormHooks FHooks;
    QMetaObject::Connection FSessionEnd;
    QString FIniFileName;
    QString FIniSection;
    QStringList FStoredProps;
    bool FSettingsLoaded = false;
    bool FSettingsSaved = false;
};
