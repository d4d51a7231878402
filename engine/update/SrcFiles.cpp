#include "update/SrcFiles.h"

#include "script/ScriptFormat.h"
#include "update/UpdateHash.h"

#include "FileAdapter.h"
#include "WinPath.h"

#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace {

const QString kInvalidIndexOfFile = QStringLiteral("Invalid index of file");
const QString kFileInfoNotAssigned = QStringLiteral("File info not assigned");
const QString kReasonSeparator = QStringLiteral(" : ");
const QString kOutsideFolder = QStringLiteral("\"%1\" is not inside \"%2\"");

} // namespace

TSrcFileInfo::TSrcFileInfo(const QString &AFileName, const QString &AHash, qint64 ASize)
    : FileName(AFileName), Hash(AHash), Size(ASize)
{
}

bool TSrcFileInfo::OpenFile(const QString &AFolder, QFile &AFile, QString &AFullName, QString &ErrorDesc,
                            const TFileAdapter *Adapter) const
{
    ErrorDesc.clear();
    AFullName = FileName;
    // A payload name comes from a descriptor, which may come from anywhere: it must name a file below
    // the update folder, by the rule the descriptor's writer and checker follow too.
    QString reason;
    if (!scriptformat::CheckPayloadPath(FileName, reason)) {
        ErrorDesc = FileName + kReasonSeparator + reason;
        return false;
    }
    // Names are matched ignoring letter case, as on the Windows machines the folders come from.
    QString relative = winpath::SplitComponents(FileName).join(QLatin1Char('/'));
    AFullName = NativeJoin(AFolder, relative);
    QString nativePath;
    const TLookupResult found = Adapter ? Adapter->ResolveFile(FileName, nativePath, reason)
                                        : TFileAdapter(AFolder).ResolveFile(FileName, nativePath, reason);
    if (found == TLookupResult::Error) {
        ErrorDesc = AFullName + kReasonSeparator + reason;
        return false;
    }
    if (found == TLookupResult::Found) {
        AFullName = nativePath;
        const QString prefix = AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
        if (!nativePath.startsWith(prefix) || nativePath.size() == prefix.size()) {
            ErrorDesc = kOutsideFolder.arg(nativePath, AFolder);
            return false;
        }
        relative = nativePath.mid(prefix.size());
    }
    // The name the lookup found is opened from the update folder one step at a time, so that a linked
    // folder on the way is refused here as it is wherever the payload is read.
    if (!OpenPayloadFileAt(AFolder, relative, AFile, reason)) {
        ErrorDesc = AFullName + kReasonSeparator + reason;
        return false;
    }
    return true;
}

bool TSrcFileInfo::VerifyFile(const QString &AFolder, QString &ErrorDesc, const TFileAdapter *Adapter) const
{
    ErrorDesc.clear();
    QFile file;
    QString fullName;
    if (!OpenFile(AFolder, file, fullName, ErrorDesc, Adapter))
        return false;
    if (!VerifyStreamHash(&file, Hash, ErrorDesc, Size)) {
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

bool TSrcFilesList::VerifyFile(const QString &AFolder, int Index, QString &ErrorDesc,
                               const TFileAdapter *Adapter) const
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
    return item->VerifyFile(AFolder, ErrorDesc, Adapter);
}
