#pragma once

#include <QString>

#include <memory>
#include <vector>

class QFile;
class QIODevice;
class TFileAdapter;

// One payload file named by a descriptor: its path relative to the update folder (Windows form, "\"
// separators), its Base64 update hash and its size.
class TSrcFileInfo
{
public:
    TSrcFileInfo(const QString &AFileName, const QString &AHash, qint64 ASize);

    QString FileName;
    QString Hash;
    qint64 Size = 0;
    bool Selected = false; // mark of the upload and download dialogs

    // Opens the file FileName below the native folder AFolder for reading, the one way every reader of a
    // prepared update opens a payload (the check of the summary page, the check before an upload and the
    // upload itself): each component is matched ignoring ASCII letter case (the file adapter), then the
    // file is opened from AFolder one step at a time, following no link on the way and at the end, and it
    // must be a regular file (OpenPayloadFileAt). AFullName is the native path (for messages); on failure
    // ErrorDesc is that path + " : " + the reason. A name that breaks the payload-name rule
    // (scriptformat::CheckPayloadPath) is refused with the name and the reason, and nothing is opened.
    // Adapter, when given, is the file adapter of AFolder to look the name up with (one that caches its
    // listings serves a whole list of files).
    bool OpenFile(const QString &AFolder, QFile &AFile, QString &AFullName, QString &ErrorDesc,
                  const TFileAdapter *Adapter = nullptr) const;
    // Checks the file opened by OpenFile against Size and Hash. On failure ErrorDesc is the full name +
    // " : " + the reason, or OpenFile's refusal.
    bool VerifyFile(const QString &AFolder, QString &ErrorDesc, const TFileAdapter *Adapter = nullptr) const;
    // Checks an open stream against Size and Hash; the reason is not prefixed.
    bool VerifyFileStream(QIODevice *FS, QString &ErrorDesc) const;
};

// The payload files of a descriptor in the order of its COPY blocks. The list owns its items.
class TSrcFilesList
{
public:
    TSrcFilesList() = default;
    TSrcFilesList(const TSrcFilesList &other);
    TSrcFilesList &operator=(const TSrcFilesList &other);
    TSrcFilesList(TSrcFilesList &&) noexcept = default;
    TSrcFilesList &operator=(TSrcFilesList &&) noexcept = default;

    void Clear() { List.clear(); }
    int Count() const { return static_cast<int>(List.size()); }
    // Throws std::out_of_range ("List index out of bounds (n)") for an index outside the list.
    TSrcFileInfo *GetItem(int Index) const;
    TSrcFileInfo *Items(int Index) const { return GetItem(Index); }
    void Add(const QString &AFileName, const QString &AHash, qint64 ASize);
    // "Invalid index of file", "File info not assigned", or the item's own VerifyFile.
    bool VerifyFile(const QString &AFolder, int Index, QString &ErrorDesc,
                    const TFileAdapter *Adapter = nullptr) const;

    std::vector<std::unique_ptr<TSrcFileInfo>> List;
};
