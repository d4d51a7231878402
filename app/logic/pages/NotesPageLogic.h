#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// Reads a run of decimal digits at APos of AText, moving APos past it; true when there was at least one
// digit. A value too large for an int stops growing at INT_MAX.
bool ParseDecimalDigits(const QString &AText, qsizetype &APos, int &N);

// The fields of the page that the descriptor carries.
enum class TNotesField
{
    None,
    UpdateName,
    UpdateDesc,
};

// The page of the update's name and description.
class TNotesPageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *SUpdateNameNotSpecified = "Update name is not specified";
    static constexpr const char *SUpdateNameField = "Update name";
    static constexpr const char *SUpdateDescField = "Update description";

    using TWizardPageLogic::TWizardPageLogic;

    // The name or the description differs from the confirmed one (letter case counts).
    bool InputDiffersFromSettings(const QString &AUpdateName, const QString &AUpdateDesc) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AUpdateName, const QString &AUpdateDesc);
    // "Next": a name is given.
    static bool CheckUpdateName(const QString &AUpdateName, QString &ErrorDesc);
    // "Next": the name (its macros replaced) and the trimmed description of ASettings, as the descriptor
    // carries them, can be written in the code page. Otherwise false, with AField the field that cannot and
    // ErrorDesc naming it and its first character without a single-byte form.
    static bool CheckCodePage(const TSettings &ASettings, TNotesField &AField, QString &ErrorDesc);
};

// The update name of the settings with its macros replaced by names of the source folder and the folders
// above it: "%SRC_DIR%", "%SRC_DIR_UP%" (one level up), "%SRC_DIR_UP<n>%" (n levels up), and "%%" for one
// "%". Letters are compared ignoring ASCII case; any other "%" stays as typed. A climb that reaches the
// root of the file system gives an empty name.
QString ExpandUpdateNameMacros(const TSettings &ASettings);
