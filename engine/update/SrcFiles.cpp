#include "update/SrcFiles.h"

#include "update/UpdateHash.h"

#include <QStringList>

#include <stdexcept>

namespace {

const QString kInvalidIndexOfFile = QStringLiteral("Invalid index of file");
const QString kFileInfoNotAssigned = QStringLiteral("File info not assigned");
const QString kReasonSeparator = QStringLiteral(" : ");
const QString kEmptyFileName = QStringLiteral("File name is empty");
const QString kAbsoluteFileName = QStringLiteral("File name is not relative to the update folder");
const QString kParentFolderInName = QStringLiteral("File name leaves the update folder");
const QString kControlCharInName = QStringLiteral("File name holds a control character");

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// A payload name comes from a descriptor, which may come from anywhere: it must stay below the update
// folder. On success Components holds its folder and file names.
bool CheckPayloadName(const QString &Name, QStringList &Components, QString &Reason)
{
    if (Name.isEmpty()) {
        Reason = kEmptyFileName;
        return false;
    }
    for (const QChar c : Name) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            Reason = kControlCharInName;
            return false;
        }
    }
    const bool drive = Name.size() >= 2 && Name.at(1) == QLatin1Char(':');
    if (IsSeparator(Name.at(0)) || drive) {
        Reason = kAbsoluteFileName;
        return false;
    }
    Components.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= Name.size(); ++i) {
        if (i < Name.size() && !IsSeparator(Name.at(i)))
            continue;
        const QString part = Name.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty())
            continue;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            Reason = kParentFolderInName;
            return false;
        }
        Components.append(part);
    }
    if (Components.isEmpty()) {
        Reason = kEmptyFileName;
        return false;
    }
    return true;
}

} // namespace

TSrcFileInfo::TSrcFileInfo(const QString &AFileName, const QString &AHash, qint64 ASize)
    : FileName(AFileName), Hash(AHash), Size(ASize)
{
}

bool TSrcFileInfo::VerifyFile(const QString &AFolder, QString &ErrorDesc) const
{
    ErrorDesc.clear();
    QStringList components;
    QString reason;
    if (!CheckPayloadName(FileName, components, reason)) {
        ErrorDesc = FileName + kReasonSeparator + reason;
        return false;
    }
    QString fullName = AFolder;
    if (!fullName.isEmpty() && !fullName.endsWith(QLatin1Char('/')))
        fullName += QLatin1Char('/');
    fullName += components.join(QLatin1Char('/'));
    if (!VerifyFileHash(fullName, Hash, ErrorDesc, Size)) {
        ErrorDesc = fullName + kReasonSeparator + ErrorDesc;
        return false;
    }
    return true;
}

bool TSrcFileInfo::VerifyFileStream(QIODevice *FS, QString &ErrorDesc) const
{
    ErrorDesc.clear();
    return VerifyStreamHash(FS, Hash, ErrorDesc, Size);
}

TSrcFilesList::TSrcFilesList(const TSrcFilesList &other)
{
    *this = other;
}

TSrcFilesList &TSrcFilesList::operator=(const TSrcFilesList &other)
{
    if (this == &other)
        return *this;
    std::vector<std::unique_ptr<TSrcFileInfo>> copy;
    copy.reserve(other.List.size());
    for (const auto &item : other.List)
        copy.push_back(item ? std::make_unique<TSrcFileInfo>(*item) : nullptr);
    List = std::move(copy);
    return *this;
}

TSrcFileInfo *TSrcFilesList::GetItem(int Index) const
{
    if (Index < 0 || static_cast<size_t>(Index) >= List.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return List[static_cast<size_t>(Index)].get();
}

void TSrcFilesList::Add(const QString &AFileName, const QString &AHash, qint64 ASize)
{
    List.push_back(std::make_unique<TSrcFileInfo>(AFileName, AHash, ASize));
}

bool TSrcFilesList::VerifyFile(const QString &AFolder, int Index, QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (Index < 0 || static_cast<size_t>(Index) >= List.size()) {
        ErrorDesc = kInvalidIndexOfFile;
        return false;
    }
    const TSrcFileInfo *item = List[static_cast<size_t>(Index)].get();
    if (item == nullptr) {
        ErrorDesc = kFileInfoNotAssigned;
        return false;
    }
    return item->VerifyFile(AFolder, ErrorDesc);
}
