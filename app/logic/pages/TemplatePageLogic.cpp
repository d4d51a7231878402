#include "TemplatePageLogic.h"

#include "FileUtils.h"
#include "StrUtils.h"
#include "WinPath.h"
#include "WizardState.h"
#include "script/TemplateFile.h"

bool TTemplatePageLogic::CheckTemplate(QString &ErrorDesc) const
{
    // The template the settings name was never read: what stands is not that template.
    if (!State.TemplateNotRead.isEmpty()) {
        ErrorDesc = QString::fromLatin1(TemplateNotReadText)
                        .arg(DoubleQuoted(State.Settings.TemplateFile), State.TemplateNotRead);
        return false;
    }
    return State.Template.IsValidAndNotEmpty(ErrorDesc);
}

QString TTemplatePageLogic::EditorFileName() const
{
    return State.TemplateNotRead.isEmpty() ? State.Settings.TemplateFile : QString();
}

TTemplatePageLogic::TLoadResult TTemplatePageLogic::TemplateLoadFromFile(const QString &AFileName,
                                                                         QString &ErrorDesc, bool AFollowLink)
{
    ErrorDesc.clear();
    QString text;
    bool missing = false;
    if (!LoadTemplateText(AFileName, AFollowLink, text, missing, ErrorDesc)) {
        if (missing)
            ErrorDesc = QString::fromLatin1(FileNotFoundText);
        return TLoadResult::NotRead;
    }
    // Taken apart on the side first: a text the reader refuses changes nothing, and is never written over
    // as if it were the empty template it would leave.
    {
        TScript probe;
        if (!probe.InitFromString(text)) {
            ErrorDesc = QString::fromLatin1(STemplateInvalid) + DoubleQuoted(AFileName);
            NoteFileNotRead(AFileName, ErrorDesc);
            return TLoadResult::NotRead;
        }
    }
    State.Template.Clear();
    State.TemplateNotRead.clear();
    State.Template.InitFromString(text);
    State.TemplateHintRow = -1;
    State.CheckTemplateHintRow = -1;
    // Whatever the new template is worth, what the later pages made from the old one is gone.
    State.ValidToPage = -1;
    if (!State.Template.IsValidAndNotEmpty(ErrorDesc))
        return TLoadResult::Invalid;
    return TLoadResult::Valid;
}

bool TTemplatePageLogic::ApplyEditedTemplate(const QString &AScript, const QString &AFileName)
{
    State.Template.Clear();
    State.Template.InitFromString(AScript);
    State.Settings.TemplateFile = AFileName;
    State.TemplateNotRead.clear();
    State.TemplateHintRow = -1;
    State.CheckTemplateHintRow = -1;
    State.ValidToPage = -1;
    QString error;
    return State.Template.IsValidAndNotEmpty(error);
}

bool TTemplatePageLogic::IsTemplateFileName(const QString &AFileName)
{
    // The extension of the file's own name, not of a folder on its way.
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    return winpath::SameText(winpath::ExtractFileExt(AFileName.mid(slash + 1)), QStringLiteral(".stf"));
}

QString TTemplatePageLogic::LoadFailText(const QString &AFileName, const QString &AReason)
{
    QString text = QStringLiteral("Load template from file \"%1\" fail!").arg(AFileName);
    if (!AReason.isEmpty())
        text += QStringLiteral("\r\n") + AReason;
    return text;
}
