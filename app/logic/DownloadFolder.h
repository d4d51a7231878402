#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The local folder a download lands in. Everything is reached from the folder itself, one step at a time,
// and no step follows a link: a linked sub-folder is refused, and a link (or any other entry that is not a
// regular file) at a file's own place is replaced by the file, never written through. So nothing outside
// the folder is created or overwritten, whatever the folder held before.
class TDownloadFolder
{
public:
    // What is at a file's place now.
    enum TPlace
    {
        dpMissing, // nothing: the file is new
        dpFile,    // a regular file, to be checked and perhaps replaced
        dpOther    // a link, a FIFO, a device: replaced without being opened
    };

    // A file being written under a temporary name beside its place; it takes the place on Commit only. A
    // file neither committed nor cancelled is removed when this goes.
    class TPendingFile
    {
    public:
        TPendingFile() = default;
        ~TPendingFile();
        TPendingFile(const TPendingFile &) = delete;
        TPendingFile &operator=(const TPendingFile &) = delete;

        // Open for reading and writing, unbuffered, so that a short write fails the write.
        QFile File;
        bool Commit(QString &ErrorDesc);
        void Cancel();

    private:
        friend class TDownloadFolder;
        int FDirFd = -1;
        QByteArray FTempName;
        QByteArray FName;
    };

    explicit TDownloadFolder(const QString &ARoot);
    ~TDownloadFolder();
    TDownloadFolder(const TDownloadFolder &) = delete;
    TDownloadFolder &operator=(const TDownloadFolder &) = delete;

    // Opens the folder (which must exist).
    bool Open(QString &ErrorDesc);
    const QString &Root() const { return FRoot; }

    // What is at the place of ARelative (native, "/" separated); fails for a linked folder on the way and
    // for a folder at the file's own place.
    bool Inspect(const QString &ARelative, TPlace &APlace, QString &ErrorDesc) const;
    // Creates the folders of ARelative's parent as needed and a temporary file beside its place.
    bool BeginWrite(const QString &ARelative, TPendingFile &AFile, QString &ErrorDesc) const;

private:
    // The folder chain AFolders below the root, opened without following links; -1 and ErrorDesc on
    // failure, -2 when a folder is missing and ACreate is false.
    int OpenFolders(const QStringList &AFolders, bool ACreate, QString &ErrorDesc) const;

    QString FRoot;
    int FRootFd = -1;
};
