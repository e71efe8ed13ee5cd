// TFormStorage: a form's placement and the texts of some of its controls, kept in the settings
// file.
#pragma once

#include "platform/classes.h"
#include "platform/forms/StoredForm.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Reads the file each time its form is about to be shown, and writes it when a close of the
// form goes ahead (the desktop session's end included) and, unless that save succeeded, while
// the form is destroyed. Nothing is written before the first reading. Errors go to the
// application's error display (HandleMessageException); none leaves these calls. Texts are
// UTF-8.
class TFormStorage : public win::TComponent {
public:
    // Create it after the form's controls; the form destroys it after its Destroying hooks ran.
    TFormStorage(win::TComponent* AOwner, win::TStoredForm& Form);
    ~TFormStorage() override;

    // The name handed to the profile functions; by default the program file's name with its
    // extension replaced by ".INI".
    const std::string& IniFileName() const { return FIniFileName; }
    void SetIniFileName(std::string Value) { FIniFileName = std::move(Value); }
    // By default the form's name.
    const std::string& IniSection() const { return FIniSection; }
    void SetIniSection(std::string Value) { FIniSection = std::move(Value); }
    // Lines "Control.Property": a control of the form found by its name, and its text property
    // ("Text"), stored under the key "Control_Property". Lines naming no control or no such
    // property are passed over.
    const std::vector<std::string>& StoredProps() const { return FStoredProps; }
    void SetStoredProps(std::vector<std::string> Value) { FStoredProps = std::move(Value); }

    void LoadSettings();
    void SaveSettings(bool AtDestroy);

    // Set by every reading; nothing is saved before.
    bool SettingsLoaded() const { return FSettingsLoaded; }
    // Cleared by every reading, set by a save that wrote every entry.
    bool SettingsSaved() const { return FSettingsSaved; }

    // "X.INI" for a program file X or X.ext, without the directory.
    static std::string DefaultIniFileName(const std::string& ProgramFile);

private:
    struct TStoredProp {
        std::string Control;
        std::string Property;
        std::string Key;
    };
    std::vector<TStoredProp> StoredControls() const;

    void ReadSettings();
    void WriteSettings(bool AtDestroy);

    // Stored texts that were no UTF-8, as the boxes showed them after the reading and as the
    // file held them, by key.
    struct TKeptValue {
        std::string Text;
        std::string Bytes;
    };
    std::map<std::string, TKeptValue> FKeptValues;

    win::TStoredForm& FForm;
    win::TFormHooks FHooks;
    std::string FIniFileName;
    std::string FIniSection;
    std::vector<std::string> FStoredProps;
    bool FSettingsLoaded = false;
    bool FSettingsSaved = false;
};
