/*
 * Shows the template grid in its two uses, as editor and as check page, both on the same template
 * file. A view widget owns the script and the grid together, because the grid's display list
 * refers to elements of the script. For the check page the script is first run against a small
 * temporary product folder, and the grid is filled after that. The view is sized to show every row
 * and column without scroll bars.
 */
#include "Gallery.h"

#include "TemplateGrid/TemplateGrid.h"
#include "ZRKImageList.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

QString TemplateFile()
{
    return QStringLiteral(ZAD_GALLERY_DATA "/template/grid.stf");
}

// A grid with the template it shows: the elements must outlive the grid's display list.
class TTemplateGridView : public QWidget
{
public:
    // Kinds and Widths run in parallel: Widths[c] belongs to the column of Kinds[c]. The kinds are
    // set first, so that the columns exist when their widths are given.
    TTemplateGridView(const QList<int> &Kinds, const QList<int> &Widths, bool ProcessingView)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        FGrid = new TTemplateGrid(this);
        layout->addWidget(FGrid);
        FGrid->SetColumnKinds(Kinds);
        for (int c = 0; c < Widths.size(); ++c)
            FGrid->setColumnWidth(c, Widths[c]);

        auto *images = new TZRKImageListResource(this);
        images->SetSize(16, 16);
        images->SetResourceList({QStringLiteral("XWARNING")});
        images->DoReload();
        FGrid->SetImages(images, 0);

        QString error;
        LoadTemplateFile(TemplateFile(), FScript, error);
        // Has to come before the display list is built, so that the grid finds the results of the
        // run in the script.
        if (ProcessingView)
            RunCheck();
        FGrid->InitTemplateDisplayList(&FScript, ProcessingView);

        // Header, rows and both frame edges give the height. The width works the same way: the
        // editor's columns add up to 1099 pixels, and so do those of the check page.
        int height = FGrid->horizontalHeader()->height() + 2 * FGrid->frameWidth();
        for (int r = 0; r < FGrid->model()->rowCount(); ++r)
            height += FGrid->rowHeight(r);
        int width = 2 * FGrid->frameWidth();
        for (int w : Widths)
            width += w;
        FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FGrid->setFixedSize(width, height);
    }

    // This body runs before FScript is destroyed, while the grid, a child widget, is deleted later
    // still. Without the call the grid would hold pointers to deleted elements for that time.
    ~TTemplateGridView() override { FGrid->ClearDisplayList(); }

    TTemplateGrid *Grid() const { return FGrid; }

private:
    // Tries the template against a small folder of product files, as the check page does.
    void RunCheck()
    {
        // The folder is deleted when this method returns, so the run must be finished with it by
        // then.
        QTemporaryDir source;
        QDir(source.path()).mkpath(QStringLiteral("bin"));
        QFile::copy(QStringLiteral(ZAD_GALLERY_DATA "/generator/app.exe"),
                    source.filePath(QStringLiteral("bin/app.exe")));
        const QStringList files = {QStringLiteral("doc/readme.txt"), QStringLiteral("doc/licence.txt"),
                                   QStringLiteral("srv/service.exe"), QStringLiteral("data/deep.dat")};
        for (const QString &name : files) {
            // The files lie in subfolders: for "doc/readme.txt" the path is "doc", made below the
            // source folder before the file is opened.
            QDir(source.path()).mkpath(QFileInfo(name).path());
            QFile file(source.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("gallery");
        }
        // The "Desktops" block is switched off on the check page.
        for (int i = 0; i < FScript.Count(); ++i)
            DisableBlock(FScript.GetItem(i), QStringLiteral("Desktops"));
        TSrcDirInfo srcDir;
        // QTemporaryDir gives its path without a slash at the end, so one is added here.
        InitSrcDirInfo(srcDir, source.path() + QLatin1Char('/'));
        QString script;
        QString error;
        TElement *errorIn = nullptr;
        // The script text and the error are dropped. What the check page shows must come from what
        // the run leaves in FScript.
        CreateUpdateScript(FScript, TemplateFile(), srcDir, QString(), QString(), script, error, errorIn, 1);
    }

    static void DisableBlock(TElement *Element, const QString &Name)
    {
        // Elements that are not blocks end the recursion. A block with the name is switched off
        // and still searched, so blocks of the same name inside it are switched off too.
        auto *block = dynamic_cast<TBlockInfo *>(Element);
        if (!block)
            return;
        if (block->Name == Name)
            block->EnabledContent = false;
        for (int i = 0; i < block->Count(); ++i)
            DisableBlock(block->GetItem(i), Name);
    }

    TScript FScript;
    TTemplateGrid *FGrid = nullptr;
};

QWidget *MakeTemplateGridSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);

    auto *editor =
        new TTemplateGridView({tgkIcon, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags, tgkNote},
                              {24, 175, 200, 200, 110, 60, 330}, false);
    // A selected row keeps its tree lines in the level colours.
    editor->Grid()->SetCurrentIndex(6);
    layout->addWidget(GalleryRow(
        QStringLiteral(
            "template editor: levels, conditions, ELSE, notes, a failed check (the seventh row selected)"),
        {editor}));

    auto *check =
        new TTemplateGridView({tgkIcon, tgkResult, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags},
                              {24, 330, 175, 200, 200, 110, 60}, true);
    layout->addWidget(GalleryRow(
        QStringLiteral("check page: the resulting update script of each element (\"Desktops\" switched off)"),
        {check}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Template grid (PrepareUpdateDlg, TemplateScriptDlg)", MakeTemplateGridSection)
