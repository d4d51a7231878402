#pragma once

#include "../engine/ProductServerFixture.h"
#include "script/Elements.h"

#include <QByteArray>
#include <QString>

class TScKey;

namespace testsupport {

// A small product tree: an executable-like file that is stored zipped, a text that is stored zipped, and a
// file of at most 512 bytes that is stored as it is.
void MakeProductTree(const QString &ARoot);
// Appends a copy command (Windows source mask below the source folder, target folder).
void AddCopyCommand(TElements *AParent, const QString &ASource, const QString &ATarget);
// A template that copies the whole tree (three copy commands) into the update.
void BuildProductTemplate(TScript &AScript);
// Runs the generator over the tree into an empty output folder and gives the descriptor text.
QByteArray GenerateDescriptor(const QString &ASource, const QString &AOut);

void WriteBytes(const QString &APath, const QByteArray &AData);
QByteArray ReadBytes(const QString &APath);

} // namespace testsupport
