#pragma once

#include "TemplateGridLogic.h"
#include "script/Elements.h"

#include <QList>
#include <QString>

#include <memory>

// The rules of the template editor over the template it edits: where new elements go, deleting, the
// moves, the tools menu, loading, importing and saving template files, and what OK demands. Rows are
// display indexes: index i is the i-th element of the template in display order (the grid shows it in
// body row i, below its header). The dialogs and message boxes are the widget's business; this class
// answers what they need to show.

inline constexpr char STemplateDlgCaption[] = "Template Script";
inline constexpr char STemplateImportedFrom[] = "imported from ";
inline constexpr char STemplateCreatedFrom[] = "Created from ";
inline constexpr char STemplateFileNotFound[] = "File not found";
inline constexpr char STemplateUnsupportedFormat[] = "Unsupported file format";
inline constexpr char STemplateNotSaved[] = "This QX Auto Update Template is not saved";
inline constexpr char STemplateSavedTo[] = "QX Auto Setup Template was saved to file ";
inline constexpr char STemplateNotValidFile[] = " is not a valid QX Auto Update Template file";
// Followed by the reason the import gives.
inline constexpr char STemplateNothingImported[] = "No template element was imported from %1: ";
inline constexpr char STemplateDiscardQuestion[] =
    "The template was changed and is not saved.\r\nDo you want to discard the changes?";

inline constexpr char STemplateLoadFilter[] =
    "QX Auto Update Template file (*.stf)|*.stf|Inno Setup Script (*.iss)|*.iss|Any file (*.*)|*.*";
inline constexpr char STemplateSaveFilter[] = "QX Auto Update Template file (*.stf)|*.stf|Any file (*.*)|*.*";
inline constexpr char STemplateImportFilter[] = "Inno Setup Script (*.iss)|*.iss|Any file (*.*)|*.*";
inline constexpr char STemplateLoadTitle[] = "Select file with autoupdate template";
inline constexpr char STemplateImportTitle[] = "Select file with Inno Setup Script";
inline constexpr char STemplateDefaultExt[] = "stf";

// "Are you sure to delete " + n + " items?"
QString DeleteElementsQuestion(int Count);
// "Template Script - " + ACaption, or "Template Script" for an empty caption.
QString TemplateDlgCaption(const QString &ACaption);

using TTemplateElementList = TTemplateDisplayList;

// What a file dialog of the editor starts with.
struct TTemplateDlgStart
{
    QString FileName;
    QString InitialDir;
};

// The kinds of file the editor opens, by extension (ASCII letter case ignored).
enum TTemplateFileKind
{
    tfkOther,
    tfkTemplate, // ".stf"
    tfkISS,      // ".iss"
};
TTemplateFileKind TemplateFileKind(const QString &FileName);

// The conditions the tools menu adds to the block of a copy command.
enum TParentBlockCondition
{
    pbcFileExists,
    pbcFileNotExists,
    pbcFileUpgrades,
    pbcFileDowngrades,
};

class TTemplateScriptLogic
{
public:
    TTemplateScriptLogic();
    TTemplateScriptLogic(const TTemplateScriptLogic &) = delete;
    TTemplateScriptLogic &operator=(const TTemplateScriptLogic &) = delete;

    TScript &View() { return FView; }
    const TScript &View() const { return FView; }
    const TTemplateElementList &DisplayList() const { return FDisplayList; }
    // The element at a display index, null outside the list.
    TElement *ItemAt(int Index) const;
    // The display index of an element, -1 when it is not listed.
    int IndexOf(const TElement *Element) const;
    // Lists the template's elements again (after any change of the tree).
    void InitDisplayList();

    QString InitialDlgFileName;
    QString CurrFileName;
    QString ImportFileName;
    // The template was changed since it was loaded or last saved.
    bool Modified = false;
    // The template is the content of a file and unchanged since.
    bool Saved = false;

    void ScriptChanged();

    // Replaces the template by the text of a template file; neither modified nor saved.
    void InitScriptFromString(const QString &AScript);
    // The template file text: no indentation, CR LF line breaks.
    QString GetScriptString() const;

    // Where a new element goes, seen from the current element (-1 or an index past the list for none):
    // the end of the root, the start of a current block, or right after a current command.
    struct TInsertPoint
    {
        TElements *Parent = nullptr;
        int Index = 0;
    };
    TInsertPoint InsertionPoint(int CurrentIndex);
    // Inserts the element (created with the point's parent), marks the template changed and answers the
    // element's display index.
    int InsertElement(const TInsertPoint &Point, std::unique_ptr<TElement> Element);
    // An element was edited in place.
    void ElementEdited();

    // Marks the elements of the rows Top..Bottom (either order, clamped to the list) as selected and
    // answers how many elements a delete would remove (a block with its whole subtree, each element once).
    int SelectRows(int Top, int Bottom);
    // Removes the selected elements with their subtrees.
    void DeleteSelected();

    // The moves answer the moved element's new display index, or -1 when nothing moved.
    int MoveUp(int Index);
    int MoveDown(int Index);
    int MoveUpInBlock(int Index);
    int MoveDownInBlock(int Index);

    // The tools menu. Rows Top..Bottom as for SelectRows; the answer tells whether anything was done.
    bool SetUpdateModeToRows(int Top, int Bottom, TFileUpdateMode AUpdateMode);
    bool SetAutoCreateDirToRows(int Top, int Bottom, bool AAutoCreateDirectory);
    // Adds a condition on the command's target file to the block holding the copy command at Index;
    // false when Index is no copy command inside a block.
    bool AddParentBlockCondition(int Index, TParentBlockCondition Kind);
    void RemoveAllPathsByThis();
    // The SP flag ends up set exactly on the copy commands whose file name occurs once in the template
    // and whose source lies in a subfolder; commands with wildcard names keep theirs.
    void SetPathsByThisForAllUnique();

    // Loading and saving. Load and Import answer false with the reason; a file the template reader
    // refuses leaves the template as it was.
    bool LoadFromFile(const QString &AFileName, QString &ErrorDesc);
    bool ImportFromISS(const QString &AFileName, QString &ErrorDesc);
    // Writes the template file, giving a changed template (or one without ID) a new ID first. A failed
    // write keeps the old file, the template's ID and its state.
    bool SaveToFile(const QString &AFileName, QString &ErrorDesc);
    // "Load" on a chosen file: an Inno Setup script is imported, a template file loaded, by extension. On
    // success the file becomes the import or the current file, and Caption is the text the editor's
    // caption shows after "Template Script - ".
    bool OpenChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc);
    // "Import from Inno Setup Script" on a chosen file.
    bool ImportChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc);
    // "Save As" on a chosen name, which becomes the current file.
    bool SaveAsChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc);
    // What OK demands before the editor may close: a valid template with at least one command, with an
    // ID that is renewed after a change.
    bool PrepareForOK(QString &ErrorDesc);

    // Where the file dialogs start; ExeDir stands for the program's own folder.
    TTemplateDlgStart LoadDialogStart(const QString &ExeDir) const;
    TTemplateDlgStart ImportDialogStart(const QString &ExeDir) const;
    TTemplateDlgStart SaveAsDialogStart(const QString &ExeDir) const;

private:
    void RenewID();

    TScript FView;
    TTemplateElementList FDisplayList;
};
