#include "TemplatePageLogic.h"

#include "FileUtils.h"
#include "WinPath.h"
#include "WizardState.h"
#include "script/TemplateFile.h"

bool TTemplatePageLogic::CheckTemplate(QString &ErrorDesc) const
{
    return State.Template.IsValidAndNotEmpty(ErrorDesc);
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
    State.Template.Clear();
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
