#pragma once

#include "update/Descriptor.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TFTPClient;
class TUpdateVerifyKeys;
class TQXUpdateConfiguration;

// The updates list of an FTP updates folder: the file "updateslist" that names every published update
// folder in ascending order, marks it active or inactive and ends with a checksum. Client products read it;
// its format is their contract:
//
//   QX updates list ver #1.00
//   20261217101112013   First update
//   !20261218090000000   Second update, not active yet
//   [CHECKSUM]
//   <Base64 of the update hash of every byte before "[CHECKSUM]"><CRC-32 check suffix>
//
// Empty lines and lines beginning with "*", "#" or "//" are comments. Lines end with CR LF as written.

// One update line of the list.
class TUpdateDescriptorListItem
{
public:
    TUpdateDescriptorListItem(qsizetype ALineOffset, qsizetype ALineLength, const QString &AFolder,
                              const QString &ADescription, bool AActive);
    TUpdateDescriptorListItem(const TUpdateDescriptorListItem &) = delete;
    TUpdateDescriptorListItem &operator=(const TUpdateDescriptorListItem &) = delete;

    // The line as written: "!" when not active, the folder, and three blanks and the description when
    // there is one; no line end. Texts go through the ANSI code page.
    static QByteArray FormatForWrite(const QString &AFolder, const QString &ADescription, bool AActive);
    QByteArray FormatForWrite() const;

    qsizetype LineOffset; // first byte of the line in TUpdateDescriptorList::Updates, leading blanks included
    qsizetype LineLength; // bytes of the line, its line end included
    QString Folder;
    QString Description;
    bool Active;
    std::unique_ptr<TUpdateDescriptor> Descriptor; // null until read
};

class TUpdateDescriptorList
{
public:
    static constexpr const char *UpdateslistFileName = "updateslist";
    // Appended to the name of the list or a descriptor while its new text is on the server beside the old.
    static constexpr const char *UploadSuffix = ".upload";
    static constexpr const char *ScriptFileName = "script";
    static constexpr const char *Header = "QX updates list ver #1.00";
    static constexpr const char *ChecksumTag = "[CHECKSUM]";
    // The largest list or descriptor read from the server; a larger one fails its download.
    static qint64 MaxServerFileBytes;

    TUpdateDescriptorList() = default;
    TUpdateDescriptorList(const TUpdateDescriptorList &) = delete;
    TUpdateDescriptorList &operator=(const TUpdateDescriptorList &) = delete;

    void Clear();
    int Count() const { return int(List.size()); }
    TUpdateDescriptorListItem *GetItem(int AIndex) const;
    TUpdateDescriptor *GetDescriptor(int AIndex) const;
    // The item whose folder equals AFolder exactly (case-sensitive), or null and -1.
    TUpdateDescriptorListItem *GetItemByFolder(const QString &AFolder, int &AIndex) const;

    // Reads the list of the updates folder APath. FatalError stays set for every failure before the list
    // was read in full; after a checksum failure it is cleared and the items read so far remain, so that
    // the caller may ask whether to go on with the list.
    bool Download(TFTPClient *AFTPClient, const QString &APath, QString &ErrorDesc, bool &FatalError);
    // The reading part of Download, on the list's bytes; AFileName names the list in error texts.
    bool ReadUpdateslist(const QByteArray &AData, const QString &AFileName, QString &ErrorDesc,
                         bool &FatalError);

    // Reads the descriptor "script" of the item's folder and checks it. Errors of the descriptor stay in it
    // and do not fail the call. The pages read the whole list one item after the other, so that an "Abort"
    // is seen between two descriptors.
    bool InitDescriptor(TFTPClient *AFTPClient, const QString &APath,
                        const TUpdateVerifyKeys *AUpdateVerifyKeys,
                        const TQXUpdateConfiguration *AUpdateConfiguration, int AIndex, QString &ErrorDesc);

    // The list text ready to upload: the header in front unless the first line is one, a final line end,
    // and "[CHECKSUM]" with the fresh checksum.
    static QByteArray FormatUpdateslistForWrite(const QByteArray &AUpdateslist);

    // Uploads AScript as the descriptor "script" of the update folder AFolder, replacing the old one the
    // way UploadUpdateslist replaces the list.
    static bool UploadDescriptorScript(TFTPClient *AFTPClient, const QString &APath, const QString &AFolder,
                                       QString &ErrorDesc, const QByteArray &AScript);
    // Uploads FormatUpdateslistForWrite(AUpdateslist); a text that would not read back as a valid list is
    // refused before anything is written. The new list goes up as "updateslist.upload" and is renamed over
    // the old one; a server that refuses that gets the old list deleted and the copy renamed into place, and
    // only one that refuses renames altogether gets the list written in place. The result is read back;
    // after a failure the error says what the server holds, and the complete new list stays on the server
    // under the name "updateslist.upload" unless the old list is known to be intact.
    static bool UploadUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                  const QByteArray &AUpdateslist, QString &ErrorDesc);
    // Uploads a new list as UploadUpdateslist does, where the server holds none: a file of that name, found
    // before the upload or before the copy is put in place, is never replaced ("... already exists").
    static bool CreateUpdateslist(TFTPClient *AFTPClient, const QString &APath,
                                  const QByteArray &AUpdateslist, QString &ErrorDesc);

    // The list text as downloaded, cut before the "[CHECKSUM]" line when there is one (and at a zero byte,
    // where every reader stops), so that a line can be replaced by LineOffset and LineLength and the
    // result uploaded with a fresh checksum.
    QByteArray Updates;
    std::vector<std::unique_ptr<TUpdateDescriptorListItem>> List;
    QString Error; // the last download's error, empty after success

private:
    static bool WriteUpdateslist(TFTPClient *AFTPClient, const QString &APath, const QByteArray &AUpdateslist,
                                 bool ACreate, QString &ErrorDesc);
    void ReadDescriptor(TFTPClient *AFTPClient, const QString &APath, TUpdateDescriptorListItem &AItem,
                        const TUpdateVerifyKeys *AUpdateVerifyKeys,
                        const TQXUpdateConfiguration *AUpdateConfiguration);
};
