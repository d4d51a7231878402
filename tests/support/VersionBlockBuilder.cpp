/*
 * Assembles version blocks from the inside out: each node is returned as finished bytes, and the
 * caller passes it as a child to the next outer node. Node and NarrowNode write header and key,
 * then Finish adds value and children and stores the total length. Lengths are 16 bits wide, so a
 * block has to stay below 65536 bytes.
 */
#include "VersionBlockBuilder.h"

#include <QtEndian>

namespace testsupport::versionblock {
namespace {

void Pad4(QByteArray &Bytes)
{
    while (Bytes.size() % 4)
        Bytes.append('\0');
}

void Put16(QByteArray &Bytes, int Pos, quint16 Value)
{
    qToLittleEndian<quint16>(Value, Bytes.data() + Pos);
}

QByteArray Utf16z(const QString &Text)
{
    QByteArray bytes(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

// Padding goes in front of the value and of each child and counts towards the length. None follows
// the last child, as the parent pads before its next one.
QByteArray Finish(QByteArray Node, const QByteArray &Value, const QList<QByteArray> &Children)
{
    Pad4(Node);
    Node += Value;
    for (const QByteArray &child : Children) {
        Pad4(Node);
        Node += child;
    }
    // Comes last, because the size is known only once all children are in.
    Put16(Node, 0, quint16(Node.size()));
    return Node;
}

} // namespace

QByteArray FixedInfo(quint32 FileMS, quint32 FileLS, quint32 ProductMS, quint32 ProductLS, quint32 FlagsMask,
                     quint32 Flags)
{
    // The 52 bytes are 13 little-endian fields of 4 bytes, in the order of the array.
    QByteArray fixed(52, '\0');
    const quint32 fields[] = {0xFEEF04BD, 0x10000, FileMS, FileLS, ProductMS, ProductLS, FlagsMask,
                              Flags,      0x40004, 1,      0,      0,         0};
    for (int i = 0; i < 13; ++i)
        qToLittleEndian<quint32>(fields[i], fixed.data() + 4 * i);
    return fixed;
}

QByteArray Node(const QString &Key, quint16 Type, const QByteArray &Value, quint16 ValueLength,
                const QList<QByteArray> &Children)
{
    QByteArray node(6, '\0');
    Put16(node, 2, ValueLength);
    Put16(node, 4, Type);
    node += Utf16z(Key);
    return Finish(node, Value, Children);
}

// This header is only 4 bytes, and its value length counts bytes.
QByteArray NarrowNode(const QByteArray &Key, const QByteArray &Value, const QList<QByteArray> &Children)
{
    QByteArray node(4, '\0');
    Put16(node, 2, quint16(Value.size()));
    node += Key;
    node.append('\0');
    return Finish(node, Value, Children);
}

// String("ABC", "1.0") has 6 header bytes and 8 key bytes, padded to 16, then 8 value bytes:
// length 24, value length 4.
QByteArray String(const QString &Key, const QString &Value)
{
    return Node(Key, 1, Utf16z(Value), quint16(Value.size() + 1));
}

QByteArray Table(const QString &Key, const QList<QByteArray> &Strings)
{
    return Node(Key, 1, {}, 0, Strings);
}

QByteArray StringFileInfo(const QList<QByteArray> &Tables)
{
    return Node(QStringLiteral("StringFileInfo"), 1, {}, 0, Tables);
}

QByteArray Translation(const QList<QPair<quint16, quint16>> &Pairs)
{
    QByteArray value;
    for (const auto &pair : Pairs) {
        QByteArray four(4, '\0');
        qToLittleEndian<quint16>(pair.first, four.data());
        qToLittleEndian<quint16>(pair.second, four.data() + 2);
        value += four;
    }
    // Unlike in String, the value length is in bytes here: two pairs give 8.
    return Node(QStringLiteral("Translation"), 0, value, quint16(value.size()));
}

QByteArray VarFileInfo(const QList<QByteArray> &Vars)
{
    return Node(QStringLiteral("VarFileInfo"), 1, {}, 0, Vars);
}

QByteArray Root(const QByteArray &Fixed, const QList<QByteArray> &Children)
{
    return Node(QStringLiteral("VS_VERSION_INFO"), 0, Fixed, quint16(Fixed.size()), Children);
}

// Padding first puts the new bytes on a 4-byte boundary, where a further child would start. The
// length is then rewritten, since Finish had set it for the shorter block.
QByteArray AppendToRoot(QByteArray Root, const QByteArray &Bytes)
{
    Pad4(Root);
    Root += Bytes;
    Put16(Root, 0, quint16(Root.size()));
    return Root;
}

} // namespace testsupport::versionblock
