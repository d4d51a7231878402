#pragma once

#include "WizardPageLogic.h"

#include <QString>

// The template page: the template that the later pages apply to the source folder.
class TTemplatePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    static constexpr const char *FileFilter = "QX Auto Update Template file (*.stf)|*.stf|Any file (*.*)|*.*";
    static constexpr const char *LoadDialogTitle = "Select file with autoupdate template";
    static constexpr const char *FileNotFoundText = "File not found";
    static constexpr const char *UnsupportedFormatText = "Unsupported file format";
    static constexpr const char *TemplateNotReadText = "The template file %1 could not be read.\r\n%2";

    enum class TLoadResult
    {
        NotRead, // the file could not be read: nothing changed
        Invalid, // the template is loaded (and shown) but cannot be used
        Valid,
    };

    // "Next": the template must be valid and hold at least one command; ErrorDesc says why not.
    bool CheckTemplate(QString &ErrorDesc) const;

    // Reads a template file into the wizard's template. A file that cannot be read, or whose text the
    // template reader refuses, changes nothing (such a text is noted as not read, so no save writes over
    // it); a template that is read replaces the old one even when it is invalid, with the reason in
    // ErrorDesc.
    // The caller lets go of every grid's display list of the old template first.
    // AFollowLink false for the template a settings file names: such a file is not taken through a link.
    TLoadResult TemplateLoadFromFile(const QString &AFileName, QString &ErrorDesc, bool AFollowLink = true);
    // The file the template editor starts with: the template's file, but none while that file was not read
    // (a save would otherwise write the empty template over it).
    QString EditorFileName() const;
    // Takes the template of the editor (after OK) and its file; true when it can be used.
    bool ApplyEditedTemplate(const QString &AScript, const QString &AFileName);

    // Only template files are loaded (extension ".stf", letter case ignored).
    static bool IsTemplateFileName(const QString &AFileName);
    // The error box of a failed "Load".
    static QString LoadFailText(const QString &AFileName, const QString &AReason);
};
