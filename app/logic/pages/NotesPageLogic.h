#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// Reads a run of decimal digits at APos of AText, moving APos past it; true when there was at least one
// digit. A value too large for an int stops growing at INT_MAX.
bool ParseDecimalDigits(const QString &AText, qsizetype &APos, int &N);

// The page of the update's name and description.
class TNotesPageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *SUpdateNameNotSpecified = "Update name is not specified";

    using TWizardPageLogic::TWizardPageLogic;

    // The name or the description differs from the confirmed one (letter case counts).
    bool InputDiffersFromSettings(const QString &AUpdateName, const QString &AUpdateDesc) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AUpdateName, const QString &AUpdateDesc);
    // "Next": a name is given.
    static bool CheckUpdateName(const QString &AUpdateName, QString &ErrorDesc);
};

// The update name of the settings with its macros replaced by names of the source folder and the folders
// above it: "%SRC_DIR%", "%SRC_DIR_UP%" (one level up), "%SRC_DIR_UP<n>%" (n levels up), and "%%" for one
// "%". Letters are compared ignoring ASCII case; any other "%" stays as typed. A climb that reaches the
// root of the file system gives an empty name.
QString ExpandUpdateNameMacros(const TSettings &ASettings);
