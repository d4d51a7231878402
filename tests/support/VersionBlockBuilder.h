#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds VS_VERSIONINFO blocks by hand for tests of the version reader, in the wide (UTF-16) and the
// narrow (single-byte) layout. Nodes start on 4-byte boundaries when the block starts on one.
namespace testsupport::versionblock {

QByteArray FixedInfo(quint32 FileMS, quint32 FileLS, quint32 ProductMS, quint32 ProductLS,
                     quint32 FlagsMask = 0x3F, quint32 Flags = 0);

// A wide node: header with type, UTF-16 key, value, children.
QByteArray Node(const QString &Key, quint16 Type, const QByteArray &Value, quint16 ValueLength,
                const QList<QByteArray> &Children = {});
// A narrow node: header without type, single-byte key.
QByteArray NarrowNode(const QByteArray &Key, const QByteArray &Value, const QList<QByteArray> &Children = {});

// A wide text string node "Key" = Value (value length counts UTF-16 units with the terminator).
QByteArray String(const QString &Key, const QString &Value);
QByteArray Table(const QString &Key, const QList<QByteArray> &Strings);
QByteArray StringFileInfo(const QList<QByteArray> &Tables);
QByteArray Translation(const QList<QPair<quint16, quint16>> &Pairs);
QByteArray VarFileInfo(const QList<QByteArray> &Vars);
QByteArray Root(const QByteArray &Fixed, const QList<QByteArray> &Children);

// Appends bytes to a root node and makes its length cover them.
QByteArray AppendToRoot(QByteArray Root, const QByteArray &Bytes);

} // namespace testsupport::versionblock
