#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// The cached tree of remote folders and files that the FTP client fills from listings.

// Answer of the remote existence tests. ftprError: the question could not be answered (the reason is in the
// error text); only a negative server reply gives ftprFalse.
enum TFTPBoolResult
{
    ftprError,
    ftprFalse,
    ftprTrue
};

class TFTPFolderInfo;

class TFTPFileInfo
{
public:
    TFTPFileInfo(const QString &AName, qint64 ASize, const QDateTime &AModified, TFTPFolderInfo *AParent);

    // The file's name joined to its folder's path with "/".
    QString GetPath() const;

    TFTPFolderInfo *Parent = nullptr;
    QString Name;
    qint64 Size = -1;   // -1 when the listing gives none
    QDateTime Modified; // null when the listing gives none; as the server sends it
    bool Selected = false;
};

class TFTPFolderInfo
{
public:
    TFTPFolderInfo(const QString &AName, const QDateTime &AModified, TFTPFolderInfo *AParent);
    ~TFTPFolderInfo();
    TFTPFolderInfo(const TFTPFolderInfo &) = delete;
    TFTPFolderInfo &operator=(const TFTPFolderInfo &) = delete;

    // Frees every child file and folder (the whole subtree).
    void Clear();
    // The names from this folder up through its ancestors joined with "/", ending at the first ancestor
    // without a name, which is not included.
    QString GetPath() const;
    // Binary search in the sorted lists: true and the index when found, otherwise false and the index where
    // the name would be inserted.
    bool GetFolderIndex(const QString &AFolderName, int &Index) const;
    bool GetFileIndex(const QString &AFileName, int &Index) const;

    // Adds a child (not sorted in; call SortChildren when a listing is complete).
    TFTPFolderInfo *AddFolder(const QString &AName, const QDateTime &AModified);
    TFTPFileInfo *AddFile(const QString &AName, qint64 ASize, const QDateTime &AModified);
    void SortChildren();

    // The order of the child lists: locale-aware and case-sensitive; names the locale holds equal are
    // ordered by their code units so that the order is total and the binary search exact.
    static int CompareNames(const QString &A, const QString &B);

    TFTPFolderInfo *Parent = nullptr;
    QString Name; // a root's name is its path; the nameless root stands for the server's root
    QDateTime Modified;
    std::vector<std::unique_ptr<TFTPFolderInfo>> Folders;
    std::vector<std::unique_ptr<TFTPFileInfo>> Files;
    bool Initialized = false;
    bool Selected = false;
    TFTPFolderInfo *TmpChild = nullptr; // a link for the caller's own use
};
