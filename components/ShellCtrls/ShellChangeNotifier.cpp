/*
 * Turns QFileSystemWatcher signals into one callback for a folder or a whole tree. A changed root,
 * filter or subtree flag restarts everything through StartChangeThread, which starts no thread: it
 * drops the old state, watches the root and, if more is wanted, arms a timer. Each timeout runs
 * WalkSlice, which takes folders from the front of FPending, adds their entries to the watcher in
 * batches and queues subfolders at the back. FWatched mirrors the paths the watcher accepted and
 * sets the limit on the walk. FolderChanged feeds a changed folder into the same queue, so new
 * entries are found the same way.
 */
#include "ShellChangeNotifier.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths handed to the watcher at once.
constexpr int WatchBatch = 128;

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0));
}

QString ChildPath(const QString &AFolder, const char *AName)
{
    const QString name = QFile::decodeName(AName);
    return AFolder == QLatin1String("/") ? QLatin1Char('/') + name : AFolder + QLatin1Char('/') + name;
}

} // namespace

TShellChangeNotifier::TShellChangeNotifier(QObject *AParent) : QObject(AParent)
{
    FWalkTimer = new QTimer(this);
    // With an interval of 0 the timer fires once per turn of the event loop, so input and painting
    // get their turn between slices.
    FWalkTimer->setInterval(0);
    connect(FWalkTimer, &QTimer::timeout, this, &TShellChangeNotifier::WalkSlice);
}

TShellChangeNotifier::~TShellChangeNotifier()
{
    // The open DIR belongs to no QObject parent, so it has to be closed here.
    Stop();
}

void TShellChangeNotifier::SetNotifyFilters(TNotifyFilters AFilters)
{
    if (AFilters == FFilters)
        return;
    FFilters = AFilters;
    StartChangeThread();
}

void TShellChangeNotifier::SetWatchSubTree(bool AWatchSubTree)
{
    if (AWatchSubTree == FWatchSubTree)
        return;
    FWatchSubTree = AWatchSubTree;
    StartChangeThread();
}

void TShellChangeNotifier::SetRoot(const TRoot &ARoot)
{
    if (ARoot == FRoot)
        return;
    FRoot = ARoot;
    StartChangeThread();
}

void TShellChangeNotifier::SetOnChange(TChangeEvent AOnChange)
{
    // Swapping one handler for another keeps the watches; only gaining or losing the event
    // restarts.
    const bool had = bool(FOnChange);
    FOnChange = std::move(AOnChange);
    if (had != bool(FOnChange))
        StartChangeThread();
}

void TShellChangeNotifier::SetOptions(const TRoot &ARoot, bool AWatchSubTree, TChangeEvent AOnChange)
{
    // Worked out before the fields are overwritten. Gaining or losing the event counts as a change
    // too.
    const bool restart =
        ARoot != FRoot || AWatchSubTree != FWatchSubTree || bool(AOnChange) != bool(FOnChange);
    FRoot = ARoot;
    FWatchSubTree = AWatchSubTree;
    FOnChange = std::move(AOnChange);
    if (restart)
        StartChangeThread();
}

int TShellChangeNotifier::WatchedCount() const
{
    return int(FWatched.size());
}

bool TShellChangeNotifier::Walking() const
{
    return FWalkTimer->isActive();
}

bool TShellChangeNotifier::WatchFiles() const
{
    return bool(FFilters & (nfSizeChange | nfWriteChange));
}

bool TShellChangeNotifier::NeedsWalk() const
{
    // Even without the subtree flag the file filters need a walk: it reads the root for its files
    // but queues no subfolder.
    return FWatchSubTree || WatchFiles();
}

void TShellChangeNotifier::Stop()
{
    FWalkTimer->stop();
    CloseWalkFolder();
    FPending.clear();
    FWatched.clear();
    FFolder.clear();
    delete FWatcher;
    FWatcher = nullptr;
    FActive = false;
}

void TShellChangeNotifier::StartChangeThread()
{
    Stop();
    if (!FOnChange || FRoot.isEmpty())
        return;
    FActive = true;
    TItemID id;
    struct stat st;
    // The desktop is ruled out before the stat because it has no path that could be stat'ed.
    if (!ResolveRoot(FRoot, id) || IsDesktopID(id) || ::stat(QFile::encodeName(id).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return;
    FFolder = id;
    FDevice = st.st_dev;
    FWatcher = new QFileSystemWatcher(this);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TShellChangeNotifier::FolderChanged);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TShellChangeNotifier::FileChanged);
    QStringList root{FFolder};
    AddWatches(root);
    // No walk starts when the watcher refused the root or the limit left no room for it.
    if (NeedsWalk() && FWatched.contains(FFolder)) {
        FPending.append(FFolder);
        FWalkTimer->start();
    }
}

// Hands the paths to the watcher and empties the list, so a caller can go on filling it. Paths
// beyond the limit are dropped: with 8100 of 8192 watched, a batch of 128 is cut to its first 92.
void TShellChangeNotifier::AddWatches(QStringList &APaths)
{
    if (APaths.isEmpty() || !FWatcher)
        return;
    const qsizetype room = FMaxWatches - FWatched.size();
    if (room <= 0) {
        APaths.clear();
        return;
    }
    if (APaths.size() > room)
        APaths.resize(room);
    const QStringList failed = FWatcher->addPaths(APaths);
    for (const QString &path : std::as_const(APaths)) {
        if (!failed.contains(path))
            FWatched.insert(path);
    }
    APaths.clear();
}

bool TShellChangeNotifier::Full() const
{
    return FWatched.size() >= FMaxWatches;
}

void TShellChangeNotifier::CloseWalkFolder()
{
    if (FDir)
        ::closedir(FDir);
    FDir = nullptr;
    FDirPath.clear();
}

// Reads one entry per pass and checks the clock each time, so a huge folder is spread over several
// slices. What must last until the next slice is in FDir, FDirPath and FPending; the local batch
// is flushed before returning.
void TShellChangeNotifier::WalkSlice()
{
    QElapsedTimer clock;
    clock.start();
    QStringList batch;
    while (!Full() && clock.elapsed() < WalkSliceMs) {
        if (!FDir) {
            if (FPending.isEmpty())
                break;
            FDirPath = FPending.takeFirst();
            const int fd = ::open(QFile::encodeName(FDirPath).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
            FDir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!FDir) {
                // fdopendir takes over the descriptor only when it succeeds.
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
        }
        const dirent *e = ::readdir(FDir);
        if (!e) {
            CloseWalkFolder();
            continue;
        }
        if (IsDotOrDotDot(e->d_name))
            continue;
        bool regular = e->d_type == DT_REG;
        // A folder needs a stat for its device number and an entry of unknown type for its kind;
        // DT_REG needs none.
        if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) {
            // Links are never followed and other file systems never entered.
            struct stat st;
            if (::fstatat(::dirfd(FDir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            regular = S_ISREG(st.st_mode);
            // A mount point has another device number than the root, so the walk stops there.
            if (S_ISDIR(st.st_mode) && st.st_dev == FDevice && FWatchSubTree) {
                const QString path = ChildPath(FDirPath, e->d_name);
                // When a changed folder is read again, this leaves only the entries that are new.
                if (!FWatched.contains(path)) {
                    batch.append(path);
                    FPending.append(path);
                }
            }
        }
        if (regular && WatchFiles()) {
            const QString path = ChildPath(FDirPath, e->d_name);
            if (!FWatched.contains(path))
                batch.append(path);
        }
        if (batch.size() >= WatchBatch)
            AddWatches(batch);
    }
    AddWatches(batch);
    // Reaching the limit ends the walk for good, and folders still queued are dropped.
    if (Full() || (!FDir && FPending.isEmpty())) {
        CloseWalkFolder();
        FPending.clear();
        FWalkTimer->stop();
    }
}

void TShellChangeNotifier::FolderChanged(const QString &APath)
{
    struct stat st;
    // The slash in the prefix matters: when /a is gone, /a/b goes with it but /ab stays.
    if (::stat(QFile::encodeName(APath).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The watcher drops a folder that is gone; so do we, with everything below it.
        const QString prefix = APath + QLatin1Char('/');
        for (auto it = FWatched.begin(); it != FWatched.end();) {
            if (*it == APath || it->startsWith(prefix))
                it = FWatched.erase(it);
            else
                ++it;
        }
        if (FWatcher)
            FWatcher->removePath(APath);
    } else if (NeedsWalk() && FWatched.contains(APath) && !FPending.contains(APath) && FDirPath != APath) {
        FPending.append(APath);
        if (!FWalkTimer->isActive())
            FWalkTimer->start();
    }
    if (FOnChange)
        FOnChange();
}

void TShellChangeNotifier::FileChanged(const QString &APath)
{
    struct stat st;
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0) {
        // Forgetting the path frees room under the limit and lets a later walk add a new file of
        // the same name.
        FWatched.remove(APath);
        if (FWatcher)
            FWatcher->removePath(APath);
    }
    if (FOnChange)
        FOnChange();
}

void FollowShellFolder(TShellChangeNotifier *&ANotifier, QObject *AOwner, bool AWatch, const QString &APath,
                       TChangeEvent AOnChange)
{
    if (!AWatch) {
        delete ANotifier;
        ANotifier = nullptr;
        return;
    }
    if (!ANotifier)
        ANotifier = new TShellChangeNotifier(AOwner);
    // With the default filters and no subtree NeedsWalk is false, so this costs a single watch and
    // no walk.
    ANotifier->SetOptions(APath, false, std::move(AOnChange));
}
