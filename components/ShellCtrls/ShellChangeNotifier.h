#pragma once

#include "ShellFolder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

#include <dirent.h>

class QFileSystemWatcher;
class QTimer;

// What a change notifier reports on.
enum TNotifyFilter : unsigned
{
    nfFileNameChange = 0x01,
    nfDirNameChange = 0x02,
    nfAttributeChange = 0x04,
    nfSizeChange = 0x08,
    nfWriteChange = 0x10,
    nfSecurityChange = 0x20,
};
Q_DECLARE_FLAGS(TNotifyFilters, TNotifyFilter)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNotifyFilters)

// The event a notifier calls on the UI thread when something changed in the watched folder.
using TChangeEvent = std::function<void()>;

// Watches a folder (and, with WatchSubTree, every folder below it) and calls OnChange on the UI thread when
// something changes there. It watches only while it has both an event and a root. The file system reports
// added, removed and renamed entries and attribute changes of a folder's entries; the size and write filters
// add the files themselves to the watch, since a folder alone does not see its files being written. A
// report may come for a change the filters leave out.
//
// Folders below the root are found by a walk that reads a few folders per turn of the event loop (each turn
// ends after about WalkSliceMs), so a big tree never stalls the window; it does not follow links or leave the
// root's file system, and stops at MaxWatches watched entries. Folders created later are added as their
// parents report them.
class TShellChangeNotifier : public QObject
{
public:
    static constexpr int DefaultMaxWatches = 8192;
    static constexpr int WalkSliceMs = 4;

    explicit TShellChangeNotifier(QObject *AParent = nullptr);
    ~TShellChangeNotifier() override;

    TNotifyFilters NotifyFilters() const { return FFilters; }
    void SetNotifyFilters(TNotifyFilters AFilters);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool AWatchSubTree);
    // A root folder name or a path; the desktop (which is no folder) is never watched.
    const TRoot &Root() const { return FRoot; }
    void SetRoot(const TRoot &ARoot);
    const TChangeEvent &OnChange() const { return FOnChange; }
    void SetOnChange(TChangeEvent AOnChange);
    // All three at once; the watch starts again only when the root or the subtree flag changed.
    void SetOptions(const TRoot &ARoot, bool AWatchSubTree, TChangeEvent AOnChange);

    // The notifier has an event and a root and is watching (or tried to: a folder that cannot be watched
    // reports nothing).
    bool Active() const { return FActive; }
    // Entries being watched now (folders, and files with the size and write filters).
    int WatchedCount() const;
    // The walk below the root is still running.
    bool Walking() const;
    int MaxWatches() const { return FMaxWatches; }
    void SetMaxWatches(int AMaxWatches) { FMaxWatches = AMaxWatches; }

private:
    void StartChangeThread();
    void Stop();
    bool WatchFiles() const;
    bool NeedsWalk() const;
    void FolderChanged(const QString &APath);
    void FileChanged(const QString &APath);
    void WalkSlice();
    void AddWatches(QStringList &APaths);
    void CloseWalkFolder();
    bool Full() const;

    TNotifyFilters FFilters = nfFileNameChange | nfDirNameChange;
    bool FWatchSubTree = true;
    TRoot FRoot;
    TChangeEvent FOnChange;
    bool FActive = false;
    int FMaxWatches = DefaultMaxWatches;

    QFileSystemWatcher *FWatcher = nullptr;
    QTimer *FWalkTimer = nullptr;
    QString FFolder;
    quint64 FDevice = 0;
    QSet<QString> FWatched;
    QStringList FPending;
    // The folder the walk is reading, kept open from one slice to the next.
    DIR *FDir = nullptr;
    QString FDirPath;
};

// A view's notifier following one folder: while AWatch holds, ANotifier (made a child of AOwner when there is
// none) watches APath alone and calls AOnChange; otherwise it is deleted.
void FollowShellFolder(TShellChangeNotifier *&ANotifier, QObject *AOwner, bool AWatch, const QString &APath,
                       TChangeEvent AOnChange);
