/*
 * Shows the shell combo box, folder tree and folder list on real files rather than on the user's
 * own folders. A temporary product folder is built first, with a hidden folder, numbered names and
 * a link that leads nowhere. The combo box and the tree get that folder as their root, and the
 * list follows the tree through a signal connection.
 */
#include "Gallery.h"

#include "ShellCtrls/ShellCtrls.h"

#include <QDir>
#include <QFile>
#include <QSplitter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// A small product folder that lives as long as the gallery.
QString SampleFolder()
{
    // Static, so the folder is made on the first call and removed from disk at program exit, not
    // when the section has been built.
    static QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Quexaly");
    // A second call finds the product folder and returns it as it is, without writing the files
    // again.
    if (QDir(root).exists())
        return root;
    const QDir base(dir.path());
    // build2 and build10, like file2.dat and file10.dat below, tell natural order from text order,
    // which would put 10 before 2.
    for (const char *folder : {"Quexaly/bin/plugins", "Quexaly/build2", "Quexaly/build10",
                               "Quexaly/Documents", "Quexaly/.cache", "Quexaly/update"})
        base.mkpath(QString::fromLatin1(folder));
    const std::pair<const char *, int> files[] = {
        {"Quexaly/readme", 200},        {"Quexaly/notes.txt", 1800}, {"Quexaly/Quexaly.exe", 700000},
        {"Quexaly/payload.zip", 52000}, {"Quexaly/file2.dat", 10},   {"Quexaly/file10.dat", 3000},
        {"Quexaly/bin/qx.dll", 120000},
    };
    for (const auto &[name, size] : files) {
        QFile file(base.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, 'q'));
    }
    ::symlink("notes.txt", QFile::encodeName(root + QStringLiteral("/notes-link.txt")).constData());
    ::symlink("gone.txt", QFile::encodeName(root + QStringLiteral("/broken-link")).constData());
    return root;
}

QWidget *MakeShellSection()
{
    const QString root = SampleFolder();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *combo = new TShellComboBox;
    auto *splitter = new QSplitter;
    auto *tree = new TShellTreeView(splitter);
    auto *list = new TShellListView(splitter);
    splitter->setFixedSize(860, 260);
    splitter->setSizes({220, 640});
    // As the wizard pages set them: hidden folders in the tree, everything in the list, the tree drives the
    // list.
    tree->SetObjectTypes(otFolders | otHidden);
    list->SetObjectTypes(otFolders | otNonFolders | otHidden);
    list->SetAutoNavigate(false);
    list->SetGridLines(true);
    list->RefreshAlways = true;
    QString error;
    tree->SetRoot(root, error);
    combo->SetRoot(root, error);
    // Connected before the paths are set below, so a change they raise already reaches the list.
    // With no folder selected the list keeps what it shows.
    QObject::connect(tree, &TShellTreeView::Change, list, [tree, list] {
        if (const TShellFolder *folder = tree->SelectedFolder())
            list->SetPathFromID(folder->AbsoluteID());
    });
    tree->SetPathFromID(root + QStringLiteral("/bin/plugins"));
    tree->SetPathFromID(root);
    list->selectRow(3);
    combo->NavigateCombo(root + QStringLiteral("/bin/plugins"));
    combo->setFixedWidth(300);

    layout->addWidget(GalleryRow(QStringLiteral("combo box (a folder chosen below the root)"), {combo}));
    layout->addWidget(GalleryRow(
        QStringLiteral("folder tree (folders only, natural order) and folder list (folders first, details)"),
        {splitter}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Shell folder tree, list and combo box (ShellCtrls)", MakeShellSection)
