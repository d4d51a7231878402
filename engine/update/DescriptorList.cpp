#include "update/DescriptorList.h"

#include "CodePage.h"
#include "EscapeUtils.h"
#include "StrUtils.h"
#include "ftp/FtpClient.h"
#include "update/ByteLines.h"
#include "update/UpdateHash.h"

#include <QBuffer>

#include <cstring>
#include <functional>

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

// What the server holds under a file's name, read before and after it is replaced.
struct TServerFile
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

TServerFile ReadServerFile(TFTPClient *AClient, const QString &AFileName)
{
    TServerFile file;
    TBoundedBuffer buffer(TUpdateDescriptorList::MaxServerFileBytes);
    if (AClient->GetFileContent(AFileName, &buffer, file.Error)) {
        file.State = TServerFile::Present;
        file.Bytes = buffer.data();
    } else {
        file.State = AClient->LastRefusedPermanently() ? TServerFile::Missing : TServerFile::Unreadable;
    }
    return file;
}

// The file that ReplaceServerFile replaces, in the operator's words.
struct TReplacedFile
{
    QString Title; // "The updates list", at the start of a sentence
    QString Noun;  // "list", inside one
    // Whether bytes the server holds are a valid file of this kind (the reason when not).
    std::function<bool(const QByteArray &, const QString &, QString &)> IsValid;
};

// The operator's words for what the server holds after a failed replacement.
QString DescribeServerFile(const TReplacedFile &AKind, const TServerFile &AFile, const TServerFile &ABefore,
                           const QByteArray &ANew, const QString &AFileName)
{
    switch (AFile.State) {
    case TServerFile::Unreadable:
        return QStringLiteral("what the server holds as ") + DoubleQuoted(AFileName) +
               QStringLiteral(" cannot be read now (") + AFile.Error + QLatin1Char(')');
    case TServerFile::Missing:
        return ABefore.State == TServerFile::Missing
                   ? QStringLiteral("the server still holds no ") + AKind.Noun + QLatin1Char(' ') +
                         DoubleQuoted(AFileName)
                   : QStringLiteral("the server holds no ") + AKind.Noun + QLatin1Char(' ') +
                         DoubleQuoted(AFileName) + QStringLiteral(" any more");
    case TServerFile::Present:
        break;
    }
    if (AFile.Bytes == ANew)
        return QStringLiteral("the new ") + AKind.Noun + QStringLiteral(" is in place");
    if (ABefore.State == TServerFile::Present && AFile.Bytes == ABefore.Bytes)
        return QStringLiteral("the ") + AKind.Noun + QStringLiteral(" on the server is unchanged");
    QString error;
    if (AKind.IsValid(AFile.Bytes, AFileName, error))
        return QStringLiteral("the server holds a valid ") + AKind.Noun +
               QStringLiteral(" that is neither the old nor the new one");
    return QStringLiteral("the ") + AKind.Noun + QStringLiteral(" on the server is damaged (") + error +
           QLatin1Char(')');
}

// Replaces AFileName on the server with AData so that a reader never finds a cut file there: client
// products may read it at any moment, and an upload can break off half way. The new file goes up complete
// under a temporary name and then replaces the old one in one rename. A server that refuses to rename over
// an existing file gets the old one deleted and the copy renamed into place, two short commands; only a
// server that refuses renames altogether gets the file written in place. After a lost connection the rename
// may have happened or not, and a file written in place could be cut off by the next break, so nothing more
// is tried then. The complete copy stays on the server until the file there reads back as the new one, and
// every failure says what the server holds afterwards.
//
// With ACreate the file is new: whenever the server holds a file of that name (read before the upload and
// again before each step that would put the copy in its place), nothing takes its place and the call fails
// with "... already exists".
bool ReplaceServerFile(TFTPClient *AClient, const QString &AFileName, const QByteArray &AData,
                       const TReplacedFile &AKind, bool ACreate, QString &ErrorDesc)
{
    const QString srcName = TFTPClient::ExtractFileName(AFileName);
    const QString tempName = AFileName + QString::fromLatin1(TUpdateDescriptorList::UploadSuffix);
    QString ignored;

    const auto readBefore = [&](const char *AWhen, TServerFile &AFile) {
        AFile = ReadServerFile(AClient, AFileName);
        if (AFile.State == TServerFile::Unreadable) {
            ErrorDesc = AKind.Title + QLatin1Char(' ') + DoubleQuoted(AFileName) +
                        QStringLiteral(" cannot be read ") + QLatin1String(AWhen) + QStringLiteral(" (") +
                        AFile.Error + QStringLiteral("); nothing was changed");
            return false;
        }
        if (ACreate && AFile.State == TServerFile::Present) {
            ErrorDesc = AKind.Title + QLatin1Char(' ') + DoubleQuoted(AFileName) +
                        QStringLiteral(" already exists; nothing was changed");
            return false;
        }
        return true;
    };
    TServerFile before;
    if (!readBefore(ACreate ? "before it is created" : "before it is replaced", before))
        return false;
    QByteArray data = AData;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    if (!AClient->UploadStream(&buffer, srcName, tempName, ErrorDesc)) {
        AClient->DeleteFile(tempName, ignored);
        ErrorDesc += QStringLiteral("; the ") + AKind.Noun + QStringLiteral(" on the server is unchanged");
        return false;
    }
    // A file that came while the copy went up is not replaced either.
    TServerFile now;
    if (ACreate && !readBefore("before it is created", now)) {
        AClient->DeleteFile(tempName, ignored);
        return false;
    }

    QString failure;
    bool renameRefused = false;
    // Whether a rename may have been done though its answer never came: then the copy may be gone.
    bool renameUnknown = false;
    const bool renamed = AClient->RenameFile(tempName, AFileName, failure);
    if (!renamed && !AClient->LastRefusedPermanently()) {
        renameUnknown = AClient->LastCommandSent("RNTO ");
    } else if (!renamed) {
        renameRefused = true;
        if (before.State == TServerFile::Present) {
            // Perhaps only renaming over an existing file is refused. Between the two commands the server
            // holds no file at all, so an "Abort" waits until both are done.
            const TFTPClient::TAbortShield shield(*AClient);
            QString error;
            if (!AClient->DeleteFile(AFileName, error)) {
                failure = error;
                renameRefused = false;
            } else if (AClient->RenameFile(tempName, AFileName, error)) {
                failure.clear();
                renameRefused = false;
            } else {
                failure = error;
                renameRefused = AClient->LastRefusedPermanently();
                renameUnknown = !renameRefused && AClient->LastCommandSent("RNTO ");
            }
        }
    }
    if (renameRefused && ACreate && !readBefore("before it is created", now)) {
        AClient->DeleteFile(tempName, ignored);
        return false;
    }
    if (renameRefused) {
        buffer.seek(0);
        if (AClient->UploadStream(&buffer, srcName, AFileName, ErrorDesc))
            failure.clear();
        else
            failure = ErrorDesc;
    }
    // Whatever happened, the file is read back; a rename whose reply was lost may have gone through.
    const TServerFile after = ReadServerFile(AClient, AFileName);
    if (after.State == TServerFile::Present && after.Bytes == AData) {
        AClient->DeleteFile(tempName, ignored);
        ErrorDesc.clear();
        return true;
    }
    if (failure.isEmpty())
        failure = AKind.Title + QLatin1Char(' ') + DoubleQuoted(AFileName) +
                  QStringLiteral(" does not read back as the ") + AKind.Noun +
                  QStringLiteral(" that was written");
    const QString state = DescribeServerFile(AKind, after, before, AData, AFileName);
    // The copy goes only when the server's file is known to be the old, complete one.
    const bool oldIntact = after.State == TServerFile::Present && before.State == TServerFile::Present &&
                           after.Bytes == before.Bytes;
    const QString keptText =
        QStringLiteral("; the complete new ") + AKind.Noun +
        (renameUnknown ? QStringLiteral(" may be kept as ") : QStringLiteral(" is kept as ")) +
        DoubleQuoted(tempName);
    if (oldIntact && AClient->DeleteFile(tempName, ignored))
        ErrorDesc = failure + QStringLiteral("; ") + state;
    else
        ErrorDesc = failure + QStringLiteral("; ") + state + keptText;
    return false;
}

const TReplacedFile kUpdateslistFile{QStringLiteral("The updates list"), QStringLiteral("list"),
                                     [](const QByteArray &AData, const QString &AFileName, QString &AError) {
                                         TUpdateDescriptorList check;
                                         bool fatal = false;
                                         return check.ReadUpdateslist(AData, AFileName, AError, fatal);
                                     }};

const TReplacedFile kDescriptorFile{QStringLiteral("The descriptor"), QStringLiteral("descriptor"),
                                    [](const QByteArray &AData, const QString &, QString &AError) {
                                        TUpdateDescriptor check;
                                        return check.RefreshInfo(AData, nullptr, nullptr, AError);
                                    }};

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
    // A cut transfer must not leave a published update without its descriptor.
    const QString name = QString::fromLatin1(ScriptFileName);
    return ReplaceServerFile(AFTPClient, RemoteName(APath, AFolder + QLatin1Char('/') + name), AScript,
                             kDescriptorFile, false, ErrorDesc);
}

bool TUpdateDescriptorList::UploadUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                              const QByteArray &AUpdateslist, QString &ErrorDesc)
{
    return WriteUpdateslist(AFTPClient, APath, AUpdateslist, false, ErrorDesc);
}

bool TUpdateDescriptorList::CreateUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                              const QByteArray &AUpdateslist, QString &ErrorDesc)
{
    return WriteUpdateslist(AFTPClient, APath, AUpdateslist, true, ErrorDesc);
}

bool TUpdateDescriptorList::WriteUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                             const QByteArray &AUpdateslist, bool ACreate, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!AFTPClient) {
        ErrorDesc = QString::fromLatin1(kClientNotInitialized);
        return false;
    }
    const QString fileName = RemoteName(APath, QString::fromLatin1(UpdateslistFileName));
    const QByteArray text = FormatUpdateslistForWrite(AUpdateslist);
    // The server's list is replaced only by a text that client products will read back as a whole list.
    TUpdateDescriptorList check;
    bool fatal = false;
    if (!check.ReadUpdateslist(text, fileName, ErrorDesc, fatal))
        return false;
    return ReplaceServerFile(AFTPClient, fileName, text, kUpdateslistFile, ACreate, ErrorDesc);
}
