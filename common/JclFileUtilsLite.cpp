/*
 * Turns the version resource of a Windows executable, read from a file or handed over as bytes,
 * into fixed version fields, "key=value" strings, a language list and a translation list. Create
 * and Attach obtain the block and pass it to TJclFileVersionInfo::Parse, which has
 * TVersionBlockParser walk the nested nodes once and fill the lists. Each string carries the index
 * of the language table it came from, and FillItems copies those of the selected table into
 * FItems. The string lookups search FItems alone, so a change of FLanguageIndex has to be followed
 * by FillItems. Damaged blocks are refused as a whole instead of being read in part.
 */
#include "JclFileUtilsLite.h"

#include "CodePage.h"
#include "pe/PeResources.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
// The fixed part is 13 fields of 4 bytes. The same constant checks the stored value length and
// sizes the array the fields are read into.
constexpr quint16 FixedInfoSize = 52;
constexpr quint16 TypeBinary = 0;
constexpr quint16 TypeText = 1;
constexpr int MaxLanguageNameLength = 260;

// The name for key index n stands at n - 1, so the order here must match the key constants that
// GetIndexedKeyValue receives.
const char *const IndexedKeyNames[] = {"Comments",        "CompanyName",      "FileDescription",
                                       "FileVersion",     "InternalName",     "LegalCopyright",
                                       "LegalTradeMarks", "OriginalFilename", "ProductName",
                                       "ProductVersion",  "SpecialBuild",     "PrivateBuild"};

// Rounds up to the next multiple of 4: 38 becomes 40, while 40 stays 40. Positions are counted
// from the start of the block, so alignment is relative to the block and not to the node.
qint64 Align4(qint64 Pos)
{
    return (Pos + 3) & ~qint64(3);
}

// One node of a version block: the header (lengths, type and key) and where its value starts.
struct TNode
{
    // Start, End and ValueStart are offsets from the start of the block; End is the first byte
    // after the node and stays 0 for padding.
    qint64 Start = 0;
    qint64 End = 0;
    qint64 ValueStart = 0;
    // The length as stored. Its unit depends on the node: bytes for binary values, normally
    // characters for wide text.
    quint16 ValueLength = 0;
    quint16 Type = TypeText;
    QString Key;
    // A node of total length 0: only zero bytes may follow up to the end of the block.
    bool Padding = false;
    // Fewer bytes than a header left in the holding node: they must be zero up to its end.
    bool ShortTail = false;
};

// Walks a VS_VERSIONINFO block in the wide (32-bit, UTF-16 keys) or the narrow (16-bit, single-byte
// keys) layout. Every node must lie inside the node that holds it; a node of length 0 is padding, after
// which only zero bytes may follow up to the end of the block.
class TVersionBlockParser
{
public:
    // The parser keeps a reference to Block, so the byte array must outlive it and stay unchanged
    // meanwhile.
    explicit TVersionBlockParser(const QByteArray &Block) : B(Block), Size(Block.size())
    {
        // In the wide layout the word at offset 4 is the value type, 0 or 1. In the narrow layout
        // the key starts there, and its first letters "VS" read as 0x5356, which is above 1.
        FWide = Size >= 6 && U16(4) <= 1;
    }

    // Items and Languages are appended to while the walk goes on, so they should be empty at the
    // start, and after a false result they may hold part of the content.
    bool Parse(TVSFixedFileInfo &Fixed, QList<QPair<QString, int>> &Items, QList<TLangIdRec> &Languages,
               QList<TLangIdRec> &Translations)
    {
        TNode root;
        if (!ReadNode(0, Size, root) || root.Padding)
            return false;
        // The size test must come before the fields are read, because U16 and U32 check no bounds
        // themselves.
        if (root.Key.compare(QLatin1String("VS_VERSION_INFO"), Qt::CaseInsensitive) != 0 ||
            root.ValueLength != FixedInfoSize || root.ValueStart + FixedInfoSize > root.End)
            return false;
        quint32 fields[FixedInfoSize / 4];
        for (int i = 0; i < FixedInfoSize / 4; ++i)
            fields[i] = U32(root.ValueStart + 4 * i);
        if (fields[0] != FixedInfoSignature)
            return false;
        Fixed = {fields[0], fields[1], fields[2], fields[3],  fields[4],  fields[5], fields[6],
                 fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};

        // In the wide layout the root header takes 6 bytes and the key with its terminator 32, so
        // the value starts at 38 rounded up to 40, and the first child at 40 + 52 = 92.
        qint64 pos = Align4(root.ValueStart + FixedInfoSize);
        // The loop is bound to advance: a node that ReadNode accepts and that is not padding ends
        // after its own start.
        while (pos < root.End) {
            TNode child;
            if (!ReadNode(pos, root.End, child))
                return false;
            if (child.Padding)
                return PaddingIsZero(child, root.End);
            // The containers normally have no value of their own, which makes this equal to
            // ValueStart. A start past the child's end counts as an empty container.
            const qint64 contentStart = Align4(child.ValueStart + child.ValueLength);
            if (child.Key.compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) == 0) {
                if (!ReadStringInfo(contentStart, child.End, Items, Languages))
                    return false;
            } else if (child.Key.compare(QLatin1String("VarFileInfo"), Qt::CaseInsensitive) == 0) {
                if (!ReadVarInfo(contentStart, child.End, Translations))
                    return false;
            } else {
                // An unknown child ends the walk without an error; what was read before it is kept
                // and later siblings are not looked at.
                break;
            }
            pos = Align4(child.End);
        }
        // Also reached without a single child: a block holding only the fixed fields is valid and
        // has no languages.
        return true;
    }

private:
    quint16 U16(qint64 Pos) const { return qFromLittleEndian<quint16>(B.constData() + Pos); }
    quint32 U32(qint64 Pos) const { return qFromLittleEndian<quint32>(B.constData() + Pos); }

    bool ZerosUpTo(qint64 Pos, qint64 End) const
    {
        for (qint64 i = Pos; i < End; ++i)
            if (B.at(i) != 0)
                return false;
        return true;
    }

    // Padding ends the block: zero bytes from the padding node to the end of the block (a short tail
    // only to the end of the node that holds it).
    bool PaddingIsZero(const TNode &Node, qint64 Limit) const
    {
        // A zero-length node inside a nested container is checked to the end of the whole block,
        // so a non-empty sibling further on makes the parse fail. When the check passes, the outer
        // loops meet the same zeros and treat them as padding too.
        return ZerosUpTo(Node.Start, Node.ShortTail ? Limit : Size);
    }

    // Reads the header of the node at Pos, which must end at or before Limit.
    bool ReadNode(qint64 Pos, qint64 Limit, TNode &Node) const
    {
        Node = TNode();
        Node.Start = Pos;
        if (Pos >= Limit)
            return false;
        // Fewer bytes than a header can only be padding.
        if (Pos + 4 > Limit) {
            Node.Padding = true;
            Node.ShortTail = true;
            return true;
        }
        const quint16 length = U16(Pos);
        Node.ValueLength = U16(Pos + 2);
        if (length == 0) {
            Node.Padding = true;
            return true;
        }
        // The total length covers header, key, value and children, so the parent continues after
        // the whole subtree.
        Node.End = Pos + length;
        if (Node.End > Limit)
            return false;
        qint64 keyEnd = 0;
        if (FWide) {
            // The type word must belong to this node, not to the bytes of the next one.
            if (Pos + 6 > Node.End)
                return false;
            Node.Type = U16(Pos + 4);
            qint64 at = Pos + 6;
            while (at + 2 <= Node.End && U16(at) != 0)
                at += 2;
            // The key has no terminating zero inside the node, so the node is refused.
            if (at + 2 > Node.End)
                return false;
            Node.Key = QString::fromUtf16(reinterpret_cast<const char16_t *>(B.constData() + Pos + 6),
                                          (at - Pos - 6) / 2);
            keyEnd = at + 2;
        } else {
            // The narrow layout has no type word: every value is text.
            Node.Type = TypeText;
            const qint64 start = Pos + 4;
            qint64 at = start;
            while (at < Node.End && B.at(at) != 0)
                ++at;
            if (at >= Node.End)
                return false;
            Node.Key = codepage::FromAnsi(B.mid(start, at - start));
            keyEnd = at + 1;
        }
        // For a node without a value this can lie past Node.End, because of the rounding. Users of
        // ValueStart must compare with End before they read.
        Node.ValueStart = Align4(keyEnd);
        return true;
    }

    // UTF-16 text of at most Units units at Pos, cut at the first zero unit and at End.
    QString WideText(qint64 Pos, qint64 Units, qint64 End) const
    {
        QString text;
        for (qint64 at = Pos, n = 0; at + 2 <= End && n < Units; at += 2, ++n) {
            const quint16 unit = U16(at);
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }

    // Gives the value as text whatever its stored type. False makes the whole parse fail, whereas
    // an absent value is true with an empty string.
    bool StringValue(const TNode &Node, QString &Value) const
    {
        Value.clear();
        if (Node.Type == TypeText || !FWide) {
            if (Node.ValueLength == 0)
                return true;
            if (FWide) {
                // Some resource compilers count the value in bytes, not characters; the node's end bounds it.
                Value = WideText(Node.ValueStart, Node.ValueLength, Node.End);
            } else {
                // The narrow layout takes the text up to the first zero byte or the node's end;
                // the stored length matters only in being non-zero.
                qint64 at = Node.ValueStart;
                while (at < Node.End && B.at(at) != 0)
                    ++at;
                if (at > Node.ValueStart)
                    Value = codepage::FromAnsi(B.mid(Node.ValueStart, at - Node.ValueStart));
            }
            return true;
        }
        // Types other than text and binary are refused.
        if (Node.Type != TypeBinary)
            return false;
        // Up to four bytes are shown as a hexadecimal number. The loop starts at the last byte
        // because the lowest one is stored first: bytes 34 12 give "$1234", with two digits per
        // byte, so a single 0A gives "$0A".
        if (Node.ValueLength >= 1 && Node.ValueLength <= 4) {
            if (Node.ValueStart + Node.ValueLength > Node.End)
                return false;
            quint32 number = 0;
            for (int i = Node.ValueLength - 1; i >= 0; --i)
                number = (number << 8) | quint8(B.at(Node.ValueStart + i));
            Value = QLatin1Char('$') +
                    QStringLiteral("%1").arg(number, Node.ValueLength * 2, 16, QLatin1Char('0')).toUpper();
        } else if (Node.ValueLength != 0) {
            // Longer binary values are read as UTF-16 text. Node.End as the unit count sets no
            // extra limit, since the node's end is reached first.
            Value = WideText(Node.ValueStart, Node.End, Node.End);
        }
        return true;
    }

    // Reads the string tables, one per language and code page, each holding its strings as child
    // nodes.
    bool ReadStringInfo(qint64 Start, qint64 End, QList<QPair<QString, int>> &Items,
                        QList<TLangIdRec> &Languages) const
    {
        qint64 pos = Start;
        while (pos < End) {
            TNode table;
            if (!ReadNode(pos, End, table))
                return false;
            if (table.Padding)
                return PaddingIsZero(table, End);
            QString key = table.Key;
            // The prefix has to go before the digits are collected, or its "0" would count as one:
            // "0x04070x04B0" becomes "040704B0".
            key.remove(QLatin1String("0x"));
            QString hex;
            for (const QChar c : std::as_const(key))
                if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                    (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                    (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
                    hex.append(c);
            // The key must leave exactly eight digits, four for the language and four for the code
            // page, and a table has no value of its own.
            if (table.ValueLength != 0 || hex.size() != 8)
                return false;
            // Taken before the append, so it is the index the new language gets and links the
            // strings below to it.
            const int tableIndex = int(Languages.size());
            // "040904B0" gives language 0x0409 and code page 0x04B0.
            Languages.append(TLangIdRec{quint16(hex.left(4).toUInt(nullptr, 16)),
                                        quint16(hex.right(4).toUInt(nullptr, 16))});

            qint64 at = table.ValueStart;
            while (at < table.End) {
                TNode str;
                if (!ReadNode(at, table.End, str))
                    return false;
                if (str.Padding) {
                    if (!PaddingIsZero(str, table.End))
                        return false;
                    // Ends this table only; the outer loop goes on with the next one.
                    break;
                }
                QString value;
                if (!StringValue(str, value))
                    return false;
                // Key and value are stored as one string, which the lookups split again at the
                // first "=".
                Items.append({str.Key + QLatin1Char('=') + value, tableIndex});
                at = Align4(str.End);
            }
            pos = Align4(table.End);
        }
        return true;
    }

    // Looks at the first node only. An empty container or another key than "Translation" is no
    // error and leaves Translations as it was.
    bool ReadVarInfo(qint64 Start, qint64 End, QList<TLangIdRec> &Translations) const
    {
        if (Start >= End)
            return true;
        TNode var;
        if (!ReadNode(Start, End, var))
            return false;
        if (var.Padding)
            return PaddingIsZero(var, End);
        if (var.Key.compare(QLatin1String("Translation"), Qt::CaseInsensitive) != 0)
            return true;
        if (var.ValueStart + var.ValueLength > var.End)
            return false;
        // A further VarFileInfo node with translations replaces the earlier list instead of adding
        // to it.
        Translations.clear();
        // Each entry is 4 bytes, language word first and code page word second: a length of 8
        // gives two entries, and a remainder below 4 bytes is ignored.
        for (int i = 0; i < var.ValueLength / 4; ++i)
            Translations.append(TLangIdRec{U16(var.ValueStart + 4 * i), U16(var.ValueStart + 4 * i + 2)});
        return true;
    }

    const QByteArray &B;
    const qint64 Size;
    bool FWide = true;
};

QString Hi(quint32 Value)
{
    return QString::number(Value >> 16);
}

QString Lo(quint32 Value)
{
    return QString::number(Value & 0xFFFF);
}

QString FourPartVersion(quint32 Ms, quint32 Ls)
{
    return Hi(Ms) + QLatin1Char('.') + Lo(Ms) + QLatin1Char('.') + Hi(Ls) + QLatin1Char('.') + Lo(Ls);
}

} // namespace

// The caller owns the result. On failure it is null and ErrorDesc tells a missing file, a file
// that does not open and a file without usable version information apart.
std::unique_ptr<TJclFileVersionInfo> TJclFileVersionInfo::Create(const QString &FileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!QFileInfo(FileName).isFile()) {
        ErrorDesc = QString::fromLatin1(SVersionFileNotExists).arg(FileName);
        return nullptr;
    }
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ErrorDesc = file.errorString();
        return nullptr;
    }
    QByteArray block;
    if (!pe::ReadVersionResource(file, block)) {
        ErrorDesc = QString::fromLatin1(SVersionNoInfo);
        return nullptr;
    }
    std::unique_ptr<TJclFileVersionInfo> info(new TJclFileVersionInfo());
    if (!info->Parse(std::move(block))) {
        ErrorDesc = QString::fromLatin1(SVersionNoInfo);
        return nullptr;
    }
    return info;
}

// Works on a copy of the bytes, so the caller may release its buffer afterwards.
std::unique_ptr<TJclFileVersionInfo> TJclFileVersionInfo::Attach(const char *VersionInfoData, qsizetype Size,
                                                                 QString &ErrorDesc)
{
    ErrorDesc.clear();
    std::unique_ptr<TJclFileVersionInfo> info(new TJclFileVersionInfo());
    if (!VersionInfoData || Size <= 0 || !info->Parse(QByteArray(VersionInfoData, Size))) {
        ErrorDesc = QString::fromLatin1(SVersionNoInfo);
        return nullptr;
    }
    return info;
}

// Only asks whether a non-empty resource is there and does not parse it, so Create can still fail
// for a file that answers true here.
bool TJclFileVersionInfo::FileHasVersionInfo(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray block;
    return pe::ReadVersionResource(file, block) && !block.isEmpty();
}

// The block is moved into FBuffer first because the parser refers to it. After a false result the
// lists may be partly filled; Create and Attach then discard the object.
bool TJclFileVersionInfo::Parse(QByteArray Buffer)
{
    FBuffer = std::move(Buffer);
    TVersionBlockParser parser(FBuffer);
    if (!parser.Parse(FFixedInfo, FItemList, FLanguages, FTranslations))
        return false;
    // A flag counts only if the mask declares its bit valid: flags 0x03 with mask 0x01 leave just
    // the debug flag.
    const quint32 flags = FFixedInfo.dwFileFlags & FFixedInfo.dwFileFlagsMask;
    FFileFlags.reset();
    FFileFlags.set(ffDebug, flags & 0x01);
    FFileFlags.set(ffInfoInferred, flags & 0x10);
    FFileFlags.set(ffPatched, flags & 0x04);
    FFileFlags.set(ffPreRelease, flags & 0x02);
    FFileFlags.set(ffPrivateBuild, flags & 0x08);
    FFileFlags.set(ffSpecialBuild, flags & 0x20);
    FLanguageIndex = 0;
    FillItems();
    return true;
}

// Rebuilds the strings of the selected language in block order, so for a duplicate key the lookups
// find the first one.
void TJclFileVersionInfo::FillItems()
{
    FItems.clear();
    for (const auto &item : std::as_const(FItemList))
        if (item.second == FLanguageIndex)
            FItems.append(item.first);
}

// An index out of range, a missing key and an empty value all give an empty string;
// GetCustomFieldValue tells the last two apart.
QString TJclFileVersionInfo::GetIndexedKeyValue(int Index) const
{
    if (Index < Comments || Index > PrivateBuild)
        return {};
    const QLatin1String name(IndexedKeyNames[Index - 1]);
    for (const QString &item : FItems) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(item).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}

// True with an empty Value means that the field exists but holds nothing; a missing field is false
// with a reason.
bool TJclFileVersionInfo::GetCustomFieldValue(const QString &FieldName, QString &Value,
                                              QString &ErrorDesc) const
{
    Value.clear();
    ErrorDesc.clear();
    if (FieldName.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SVersionNoValueSupplied);
        return false;
    }
    for (const QString &item : FItems) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(item).left(eq).compare(FieldName, Qt::CaseInsensitive) == 0) {
            Value = item.mid(eq + 1);
            return true;
        }
    }
    ErrorDesc = QString::fromLatin1(SVersionValueNotFound).arg(FieldName);
    return false;
}

// Comes from the fixed fields, so the selected language has no influence on it.
QString TJclFileVersionInfo::BinFileVersion() const
{
    return FourPartVersion(FFixedInfo.dwFileVersionMS, FFixedInfo.dwFileVersionLS);
}

QString TJclFileVersionInfo::BinProductVersion() const
{
    return FourPartVersion(FFixedInfo.dwProductVersionMS, FFixedInfo.dwProductVersionLS);
}

QString TJclFileVersionInfo::BinProductMajorMinorVersion() const
{
    return Hi(FFixedInfo.dwProductVersionMS) + QLatin1Char('.') + Lo(FFixedInfo.dwProductVersionMS);
}

// Part 0 .. 3 (major, minor, release, build) of a version text whose parts are separated by "." or ",".
QString TJclFileVersionInfo::VersionPart(const QString &Text, int Part) const
{
    QString text = Text;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // Splitting an empty text still gives one empty part, so first() and last() below always have
    // an element.
    const QStringList parts = text.split(QLatin1Char('.'));
    switch (Part) {
    case 0:
        return parts.first().trimmed();
    case 1:
    case 2:
        // Minor and release need the separator that closes them.
        return parts.size() > Part + 1 ? parts.at(Part).trimmed() : QString();
    // The build is whatever part comes last: "1.2.3" gives major 1, minor 2, an empty release and
    // build 3, and "5" gives 5 for both major and build.
    default:
        return parts.last().trimmed();
    }
}

QString TJclFileVersionInfo::FileVersionMajor() const
{
    return VersionPart(GetFileVersion(), 0);
}
QString TJclFileVersionInfo::FileVersionMinor() const
{
    return VersionPart(GetFileVersion(), 1);
}
QString TJclFileVersionInfo::FileVersionRelease() const
{
    return VersionPart(GetFileVersion(), 2);
}
QString TJclFileVersionInfo::FileVersionBuild() const
{
    return VersionPart(GetFileVersion(), 3);
}
QString TJclFileVersionInfo::ProductVersionMajor() const
{
    return VersionPart(GetProductVersion(), 0);
}
QString TJclFileVersionInfo::ProductVersionMinor() const
{
    return VersionPart(GetProductVersion(), 1);
}
QString TJclFileVersionInfo::ProductVersionRelease() const
{
    return VersionPart(GetProductVersion(), 2);
}
QString TJclFileVersionInfo::ProductVersionBuild() const
{
    return VersionPart(GetProductVersion(), 3);
}

// A refused index leaves the selection and its strings as they were.
bool TJclFileVersionInfo::SetLanguageIndex(int Index, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (Index < 0 || Index >= LanguageCount()) {
        ErrorDesc = QString::fromLatin1(SVersionIllegalLanguageIndex);
        return false;
    }
    if (Index != FLanguageIndex) {
        FLanguageIndex = Index;
        FillItems();
    }
    return true;
}

// Gives the form the string tables use as their key: language 0x0409 with code page 0x04B0 becomes
// "040904B0".
QString TJclFileVersionInfo::VersionLanguageId(const TLangIdRec &LangIdRec)
{
    return QStringLiteral("%1%2")
        .arg(LangIdRec.LangId, 4, 16, QLatin1Char('0'))
        .arg(LangIdRec.CodePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString TJclFileVersionInfo::VersionLanguageName(quint16 LangId)
{
    struct TName
    {
        quint16 Id;
        const char *Name;
    };
    // The languages a version resource of our products and their neighbours normally names.
    static const TName Names[] = {
        {0x0000, "Language Neutral"},         {0x0400, "Process Default Language"},
        {0x0405, "Czech (Czech Republic)"},   {0x0407, "German (Germany)"},
        {0x0409, "English (United States)"},  {0x040E, "Hungarian (Hungary)"},
        {0x0415, "Polish (Poland)"},          {0x041B, "Slovak (Slovakia)"},
        {0x0809, "English (United Kingdom)"}, {0x0C07, "German (Austria)"},
        {0x0807, "German (Switzerland)"},     {0x040C, "French (France)"},
        {0x0410, "Italian (Italy)"},          {0x0419, "Russian (Russia)"},
        {0x0C0A, "Spanish (Spain)"},          {0x0411, "Japanese (Japan)"},
    };
    for (const TName &name : Names)
        if (name.Id == LangId)
            return QString::fromLatin1(name.Name).left(MaxLanguageNameLength);
    // Unlisted languages are named by their number, padded to four digits: 0x0C09 gives "Language
    // 0C09".
    return QStringLiteral("Language %1")
        .arg(QString::number(LangId, 16).rightJustified(4, QLatin1Char('0')).toUpper());
}

// Exact demands as many translations as languages; otherwise one translation is enough to start
// the comparison. Two languages and one translation that is among them give true only without
// Exact.
bool TJclFileVersionInfo::TranslationMatchesLanguages(bool Exact) const
{
    if (!(LanguageCount() == TranslationCount() || (!Exact && TranslationCount() > 0)))
        return false;
    // The check goes one way: each translation needs a language with the same pair, but a language
    // without a translation is not reported. Two empty lists match.
    for (const TLangIdRec &translation : FTranslations) {
        bool found = false;
        for (const TLangIdRec &language : FLanguages)
            if (language.Pair() == translation.Pair())
                found = true;
        if (!found)
            return false;
    }
    return true;
}

// The text is made on the first call and kept. "N/A" is given both when the macro is not defined
// and when it is empty.
QString GetAppFileVersion()
{
    // The program runs as an ELF binary without a version resource; its file version is the project
    // version the build stamped into it.
#ifdef ZAD_VERSION_TEXT
    static const QString Version =
        QStringLiteral(ZAD_VERSION_TEXT).isEmpty() ? QStringLiteral("N/A") : QStringLiteral(ZAD_VERSION_TEXT);
#else
    static const QString Version = QStringLiteral("N/A");
#endif
    return Version;
}
