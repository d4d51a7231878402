#pragma once

#include "zip/VariableList.h"

#include <QString>

class TSrcFilesList;

// The syntax checks of the update script (no condition is evaluated): one condition, one path
// parameter and one command block. TUpdateDescriptor::ProcessScript runs them over a whole script.

// Checks one condition (the text after "IF ", "ELSEIF ", "AND " or "OR "). ErrorDesc is preset to
// "Unknown Error" and keeps it after a success; Value always ends false.
bool ValidateCondition(const QString &Text, bool &Value, QString &ErrorDesc);

// A path parameter (Name, Src, Dst): a bare name, or a path beginning with ".\" and holding no "..".
// On success the path begins with "\".
bool NormalizeRelativePath(QString &Path, QString &ErrorDesc);

// Checks one command block's parameters (its KEY=VALUE lines, keys ignoring ASCII case); a valid COPY adds
// its payload file to FilesList (may be null).
bool ValidateCommand(const QString &Command, const TVariableList &Params, TSrcFilesList *FilesList,
                     QString &ErrorDesc);
