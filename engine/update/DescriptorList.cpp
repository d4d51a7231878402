#include "update/DescriptorList.h"

#include "CodePage.h"
#include "EscapeUtils.h"
#include "StrUtils.h"
#include "ftp/FtpClient.h"
#include "update/ByteLines.h"
#include "update/UpdateHash.h"

#include <QBuffer>

#include <cstring>

namespace {

const char *const kClientNotInitialized = "FTPClient not initialized";
const char *const kInvalidIndex = "Invalid index";
const char *const kItemNotAssigned = "Item not assigned";
const char *const kDescriptorNotAssigned = "Descriptor not assigned";
const char *const kHashEmpty = "Calculated updateslist hash is empty";
const char *const kChecksumEmpty = "Updateslist checksum is empty";
const char *const kChecksumContent = "Invalid updateslist checksum content";
const char *const kChecksumWrong = "Invalid updateslist checksum";
const char *const kChecksumMissing = "Missing updateslist checksum";
const char *const kDescriptionSeparator = "   ";
const char *const kLineEnd = "\r\n";

// Equal texts when ASCII letters are folded.
bool SameAscii(const QByteArray &A, const char *B)
{
    return A.size() == qsizetype(std::strlen(B)) && HasPrefixAnsiIgnoreCase(QByteArray(B), A);
}

bool IsBlank(char C)
{
    return static_cast<unsigned char>(C) <= 32;
}

// The bytes after a run of bytes of value 32 or less.
QByteArray TrimLeft(const QByteArray &S)
{
    qsizetype start = 0;
    while (start < S.size() && IsBlank(S.at(start)))
        ++start;
    return S.mid(start);
}

bool IsCommentLine(const QByteArray &Line)
{
    return Line.isEmpty() || Line.startsWith('*') || Line.startsWith('#') || Line.startsWith("//");
}

QString RemoteName(const QString &APath, const QString &AName)
{
    return TFTPClient::IncludeTrailingPathDelimiter(APath) + AName;
}

// A download target in memory that takes no more than a limit: a server that sends an endless file fails the
// download instead of filling the memory.
class TBoundedBuffer : public QBuffer
{
public:
    explicit TBoundedBuffer(qint64 ALimit) : FLimit(ALimit) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char *AData, qint64 ALength) override
    {
        if (size() + ALength > FLimit) {
            setErrorString(QStringLiteral("the file is larger than %1 bytes").arg(FLimit));
            return -1;
        }
        return QBuffer::writeData(AData, ALength);
    }

private:
    qint64 FLimit;
};

// What the server holds under the list's name, read back after a change.
struct TServerList
{
    enum TState
    {
        Unreadable, // no answer: the connection, a time-out
        Missing,    // the server says there is no such file
        Present
    };
    TState State = Unreadable;
    QByteArray Bytes;
    QString Error;
};

TServerList ReadServerList(TFTPClient *AClient, const QString &AFileName)
{
    TServerList list;
    TBoundedBuffer buffer(TUpdateDescriptorList::MaxServerFileBytes);
    if (AClient->GetFileContent(AFileName, &buffer, list.Error)) {
        list.State = TServerList::Present;
        list.Bytes = buffer.data();
    } else {
        list.State = AClient->LastRefusedPermanently() ? TServerList::Missing : TServerList::Unreadable;
    }
    return list;
}

// The operator's words for what the server holds after a failed replacement.
QString DescribeServerList(const TServerList &AList, const TServerList &ABefore, const QByteArray &ANew,
                           const QString &AFileName)
{
    switch (AList.State) {
    case TServerList::Unreadable:
        return QStringLiteral("what the server holds as ") + DoubleQuoted(AFileName) +
               QStringLiteral(" cannot be read now (") + AList.Error + QLatin1Char(')');
    case TServerList::Missing:
        return ABefore.State == TServerList::Missing
                   ? QStringLiteral("the server still holds no list ") + DoubleQuoted(AFileName)
                   : QStringLiteral("the server holds no list ") + DoubleQuoted(AFileName) +
                         QStringLiteral(" any more");
    case TServerList::Present:
        break;
    }
    if (AList.Bytes == ANew)
        return QStringLiteral("the new list is in place");
    if (ABefore.State == TServerList::Present && AList.Bytes == ABefore.Bytes)
        return QStringLiteral("the list on the server is unchanged");
    TUpdateDescriptorList check;
    QString error;
    bool fatal = false;
    if (check.ReadUpdateslist(AList.Bytes, AFileName, error, fatal))
        return QStringLiteral("the server holds a valid list that is neither the old nor the new one");
    return QStringLiteral("the list on the server is damaged (") + error + QLatin1Char(')');
}

} // namespace

qint64 TUpdateDescriptorList::MaxServerFileBytes = 32 * 1024 * 1024;

TUpdateDescriptorListItem::TUpdateDescriptorListItem(qsizetype ALineOffset, qsizetype ALineLength,
                                                     const QString &AFolder, const QString &ADescription,
                                                     bool AActive)
    : LineOffset(ALineOffset), LineLength(ALineLength), Folder(AFolder), Description(ADescription),
      Active(AActive)
{
}

QByteArray TUpdateDescriptorListItem::FormatForWrite(const QString &AFolder, const QString &ADescription,
                                                     bool AActive)
{
    QByteArray line;
    if (!AActive)
        line += '!';
    line += codepage::ToAnsi(AFolder);
    if (!ADescription.isEmpty()) {
        // A line break inside the description would split the line in two and the second half would be
        // read as an update of its own.
        QByteArray description = codepage::ToAnsi(ADescription);
        for (char &c : description)
            if (c == '\r' || c == '\n' || c == '\0')
                c = ' ';
        line += kDescriptionSeparator;
        line += description;
    }
    return line;
}

QByteArray TUpdateDescriptorListItem::FormatForWrite() const
{
    return FormatForWrite(Folder, Description, Active);
}

void TUpdateDescriptorList::Clear()
{
    List.clear();
    Updates.clear();
    Error.clear();
}

TUpdateDescriptorListItem *TUpdateDescriptorList::GetItem(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return List[size_t(AIndex)].get();
}

TUpdateDescriptor *TUpdateDescriptorList::GetDescriptor(int AIndex) const
{
    const TUpdateDescriptorListItem *item = GetItem(AIndex);
    return item ? item->Descriptor.get() : nullptr;
}

TUpdateDescriptorListItem *TUpdateDescriptorList::GetItemByFolder(const QString &AFolder, int &AIndex) const
{
    for (int i = 0; i < Count(); ++i) {
        if (List[size_t(i)] && List[size_t(i)]->Folder == AFolder) {
            AIndex = i;
            return List[size_t(i)].get();
        }
    }
    AIndex = -1;
    return nullptr;
}

bool TUpdateDescriptorList::Download(TFTPClient *AFTPClient, const QString &APath, QString &ErrorDesc,
                                     bool &FatalError)
{
    ErrorDesc.clear();
    FatalError = true;
    Clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        Error = ErrorDesc;
        return false;
    }
    const QString fileName = RemoteName(APath, QString::fromLatin1(UpdateslistFileName));
    TBoundedBuffer buffer(MaxServerFileBytes);
    if (!AFTPClient->GetFileContent(fileName, &buffer, ErrorDesc)) {
        Error = ErrorDesc;
        return false;
    }
    return ReadUpdateslist(buffer.data(), fileName, ErrorDesc, FatalError);
}

bool TUpdateDescriptorList::ReadUpdateslist(const QByteArray &AData, const QString &AFileName,
                                            QString &ErrorDesc, bool &FatalError)
{
    ErrorDesc.clear();
    FatalError = true;
    Clear();
    auto fail = [this, &ErrorDesc](const QString &AText) {
        ErrorDesc = AText;
        Error = AText;
        return false;
    };

    // Every reader stops at a zero byte; the kept text stops there too, so that the offsets and a
    // checksum written later cover exactly what a reader sees. A deep copy is always zero-terminated.
    Updates = QByteArray(AData.constData(), qsizetype(qstrnlen(AData.constData(), size_t(AData.size()))));
    const char *const base = Updates.constData();
    const char *P = base;
    QByteArray line;
    if (!ReadRawLine(P, line))
        return fail(QStringLiteral("File ") + DoubleQuoted(AFileName) + QStringLiteral(" is empty"));
    if (!SameAscii(line, Header))
        return fail(QStringLiteral("File ") + DoubleQuoted(AFileName) +
                    QStringLiteral(" has invalid header"));

    QString previousFolder;
    int lineNumber = 1;
    for (;;) {
        const char *const lineStart = P;
        if (!ReadTrimmedLine(P, line))
            break;
        ++lineNumber;
        if (IsCommentLine(line))
            continue;

        if (SameAscii(line, ChecksumTag)) {
            FatalError = false;
            const qsizetype signedSize = lineStart - base;
            const QByteArray hash = CalcUpdateHash(QByteArrayView(base, signedSize));
            QByteArray checksum;
            ReadTrimmedLine(P, checksum);
            Updates.truncate(signedSize);
            if (hash.isEmpty())
                return fail(QString::fromLatin1(kHashEmpty));
            if (checksum.isEmpty())
                return fail(QString::fromLatin1(kChecksumEmpty));
            if (!CheckAndRemoveCrcSuffix(checksum) || !IsBase64AnsiText(checksum))
                return fail(QString::fromLatin1(kChecksumContent));
            if (QByteArray::fromBase64(checksum) != hash)
                return fail(QString::fromLatin1(kChecksumWrong));
            return true;
        }

        QByteArray rest = line;
        const bool active = !rest.startsWith('!');
        if (!active)
            rest.remove(0, 1);
        qsizetype digits = 0;
        while (digits < rest.size() && rest.at(digits) >= '0' && rest.at(digits) <= '9')
            ++digits;
        if (digits == 0)
            return fail(QStringLiteral("Invalid updateslist format, line ") + QString::number(lineNumber) +
                        QStringLiteral(" : ") + DoubleQuoted(codepage::FromAnsi(line)));
        const QString folder = QString::fromLatin1(rest.left(digits));
        if (QString::compare(previousFolder, folder, Qt::CaseInsensitive) >= 0)
            return fail(QStringLiteral("Invalid updateslist order, line ") + QString::number(lineNumber) +
                        QStringLiteral(", ") + DoubleQuoted(previousFolder) + QStringLiteral(" >= ") +
                        DoubleQuoted(folder));
        previousFolder = folder;
        List.push_back(std::make_unique<TUpdateDescriptorListItem>(
            lineStart - base, P - lineStart, folder, codepage::FromAnsi(TrimLeft(rest.mid(digits))), active));
    }
    FatalError = false;
    return fail(QString::fromLatin1(kChecksumMissing));
}

void TUpdateDescriptorList::ReadDescriptor(TFTPClient *AFTPClient, const QString &APath,
                                           TUpdateDescriptorListItem &AItem,
                                           const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                           const TQXUpdateConfiguration *AUpdateConfiguration)
{
    if (AItem.Descriptor)
        AItem.Descriptor->Clear();
    else
        AItem.Descriptor = std::make_unique<TUpdateDescriptor>();
    TUpdateDescriptor &descriptor = *AItem.Descriptor;
    const QString fileName =
        RemoteName(APath, AItem.Folder + QLatin1Char('/') + QString::fromLatin1(ScriptFileName));
    TBoundedBuffer buffer(MaxServerFileBytes);
    QString error;
    if (!AFTPClient->GetFileContent(fileName, &buffer, error)) {
        descriptor.ErrorRefresh = error;
        return;
    }
    // Both readers run even after a failed read, so that both error texts are there to show.
    descriptor.RefreshInfo(buffer.data(), AUpdateVerifyKeys, AUpdateConfiguration, error);
    descriptor.ProcessScript(nullptr, error);
}

bool TUpdateDescriptorList::InitDescriptors(TFTPClient *AFTPClient, const QString &APath,
                                            const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                            const TQXUpdateConfiguration *AUpdateConfiguration,
                                            QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        return false;
    }
    for (auto &item : List) {
        if (!item)
            continue;
        if (item->Descriptor)
            item->Descriptor->Clear();
        else
            item->Descriptor = std::make_unique<TUpdateDescriptor>();
    }
    for (auto &item : List)
        if (item)
            ReadDescriptor(AFTPClient, APath, *item, AUpdateVerifyKeys, AUpdateConfiguration);
    return true;
}

bool TUpdateDescriptorList::InitDescriptor(TFTPClient *AFTPClient, const QString &APath,
                                           const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                           const TQXUpdateConfiguration *AUpdateConfiguration, int AIndex,
                                           QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        return false;
    }
    if (AIndex < 0 || AIndex >= Count()) {
        ErrorDesc = QString::fromLatin1(kInvalidIndex);
        return false;
    }
    TUpdateDescriptorListItem *item = List[size_t(AIndex)].get();
    if (!item) {
        ErrorDesc = QString::fromLatin1(kItemNotAssigned);
        return false;
    }
    ReadDescriptor(AFTPClient, APath, *item, AUpdateVerifyKeys, AUpdateConfiguration);
    return true;
}

QByteArray TUpdateDescriptorList::FormatUpdateslistForWrite(const QByteArray &AUpdateslist)
{
    QByteArray text = AUpdateslist;
    // The header is recognised as the reader recognises it (the whole first line, letters in either
    // case), so a list read from the server never gets a second header.
    const char *P = text.constData();
    QByteArray firstLine;
    if (!ReadRawLine(P, firstLine) || !SameAscii(firstLine, Header))
        text.prepend(QByteArray(Header) + kLineEnd);
    if (!text.endsWith('\r') && !text.endsWith('\n'))
        text += kLineEnd;
    QByteArray checksum = CalcUpdateHash(text).toBase64();
    AddCrcSuffix(checksum);
    text += ChecksumTag;
    text += kLineEnd;
    text += checksum;
    text += kLineEnd;
    return text;
}

bool TUpdateDescriptorList::UploadDescriptorScript(TFTPClient *AFTPClient, const QString &APath,
                                                   const QString &AFolder, QString &ErrorDesc,
                                                   const QByteArray &AScript)
{
    ErrorDesc.clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        return false;
    }
    if (AScript.isEmpty()) {
        ErrorDesc = QString::fromLatin1(kDescriptorNotAssigned);
        return false;
    }
    QByteArray data = AScript;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QString name = QString::fromLatin1(ScriptFileName);
    return AFTPClient->UploadStream(&buffer, name, RemoteName(APath, AFolder + QLatin1Char('/') + name),
                                    ErrorDesc);
}

bool TUpdateDescriptorList::UploadUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                              const QByteArray &AUpdateslist, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        return false;
    }
    const QString name = QString::fromLatin1(UpdateslistFileName);
    const QString fileName = RemoteName(APath, name);
    QByteArray text = FormatUpdateslistForWrite(AUpdateslist);
    // The server's list is replaced only by a text that client products will read back as a whole list.
    TUpdateDescriptorList check;
    bool fatal = false;
    if (!check.ReadUpdateslist(text, fileName, ErrorDesc, fatal))
        return false;
    // Client products may read the list at any moment, and an upload can break off half way. The new list
    // therefore goes up complete under a temporary name and then replaces the old one in one rename. Only a
    // server that refuses the rename for good (a 5xx reply) gets the list written in place; after a lost
    // connection the rename may have happened or not, and a list written in place could be cut off by the
    // next break. The complete copy stays on the server until the list there reads back as the new one, and
    // every failure says what the server holds afterwards.
    const QString tempName = fileName + QString::fromLatin1(UpdateslistUploadSuffix);
    const QString keptText = QStringLiteral("; the complete new list is kept as ") + DoubleQuoted(tempName);
    QString ignored;

    const TServerList before = ReadServerList(AFTPClient, fileName);
    if (before.State == TServerList::Unreadable) {
        ErrorDesc = QStringLiteral("The updates list ") + DoubleQuoted(fileName) +
                    QStringLiteral(" cannot be read before it is replaced (") + before.Error +
                    QStringLiteral("); nothing was changed");
        return false;
    }
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    if (!AFTPClient->UploadStream(&buffer, name, tempName, ErrorDesc)) {
        AFTPClient->DeleteFile(tempName, ignored);
        ErrorDesc += QStringLiteral("; the list on the server is unchanged");
        return false;
    }

    QString failure;
    if (!AFTPClient->RenameFile(tempName, fileName, failure)) {
        if (AFTPClient->LastRefusedPermanently()) {
            buffer.seek(0);
            if (AFTPClient->UploadStream(&buffer, name, fileName, ErrorDesc))
                failure.clear();
            else
                failure = ErrorDesc;
        }
    }
    // Whatever happened, the list is read back; a rename whose reply was lost may have gone through.
    const TServerList after = ReadServerList(AFTPClient, fileName);
    if (after.State == TServerList::Present && after.Bytes == text) {
        AFTPClient->DeleteFile(tempName, ignored);
        ErrorDesc.clear();
        return true;
    }
    if (failure.isEmpty())
        failure = QStringLiteral("The updates list ") + DoubleQuoted(fileName) +
                  QStringLiteral(" does not read back as the list that was written");
    const QString state = DescribeServerList(after, before, text, fileName);
    // The copy goes only when the server's list is known to be the old, complete one.
    const bool oldIntact = after.State == TServerList::Present && before.State == TServerList::Present &&
                           after.Bytes == before.Bytes;
    if (oldIntact && AFTPClient->DeleteFile(tempName, ignored))
        ErrorDesc = failure + QStringLiteral("; ") + state;
    else
        ErrorDesc = failure + QStringLiteral("; ") + state + keptText;
    return false;
}
