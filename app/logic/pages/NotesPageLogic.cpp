/*
 * Checks the update's name and description and expands the folder macros in the name.
 * CheckCodePage runs on the expanded name, so a character that only a folder name brings in is
 * caught too. ExpandUpdateNameMacros scans the text from "%" to "%", using ParseDecimalDigits for
 * the level count and SourceFolderName for the replacement. All of it works on the settings passed
 * in, except InputDiffersFromSettings, which compares with the shared wizard state.
 */
#include "NotesPageLogic.h"

#include "CodePage.h"
#include "StrUtils.h"
#include "WizardState.h"

#include <climits>

namespace {

// Only ASCII letters fold: no other character may stand in for a letter of a macro's word.
bool MatchesAsciiIgnoringCase(const QString &AText, qsizetype APos, QLatin1StringView AWord)
{
    // This also covers a position at the very end of the text, as after a final "%".
    if (AText.size() - APos < AWord.size())
        return false;
    for (qsizetype k = 0; k < AWord.size(); ++k) {
        char16_t c = AText.at(APos + k).unicode();
        // Only the text is folded, so AWord must be given in upper case.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != char16_t(AWord.at(k).unicode()))
            return false;
    }
    return true;
}

// The folder above a local folder: "/a" for "/a/b", "/" for "/a" and for "/", empty for a relative name.
QString ParentFolder(const QString &AFolder)
{
    const qsizetype slash = AFolder.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : AFolder.left(slash);
}

// The name of the folder N levels above ASrcFolder; the root has none.
QString SourceFolderName(const QString &ASrcFolder, int N)
{
    QString dir = ASrcFolder;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    for (int level = 0; level < N; ++level) {
        const QString parent = ParentFolder(dir);
        // The climb stops at "/", its own parent, or at the first part of a relative path: "a/b"
        // with N = 5 ends at "a". A huge N therefore costs no more steps than the path has levels.
        if (parent == dir || parent.isEmpty())
            break;
        dir = parent;
    }
    if (dir.isEmpty() || dir == QStringLiteral("/"))
        return QString();
    return dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool ParseDecimalDigits(const QString &AText, qsizetype &APos, int &N)
{
    N = 0;
    const qsizetype start = APos;
    while (APos < AText.size() && AText.at(APos) >= u'0' && AText.at(APos) <= u'9') {
        const int digit = AText.at(APos).unicode() - u'0';
        // The test comes before the multiplication so that it cannot overflow: 214748364 followed
        // by 7 gives exactly INT_MAX, followed by 8 it is capped there. Once capped, N stays so
        // while the remaining digits are still consumed.
        N = N > (INT_MAX - digit) / 10 ? INT_MAX : N * 10 + digit;
        ++APos;
    }
    return APos > start;
}

bool TNotesPageLogic::InputDiffersFromSettings(const QString &AUpdateName, const QString &AUpdateDesc) const
{
    return AUpdateName != State.Settings.UpdateName || AUpdateDesc != State.Settings.UpdateDesc;
}

void TNotesPageLogic::UpdateSettings(TSettings &ASettings, const QString &AUpdateName,
                                     const QString &AUpdateDesc)
{
    ASettings.UpdateName = AUpdateName;
    ASettings.UpdateDesc = AUpdateDesc;
}

bool TNotesPageLogic::CheckUpdateName(const QString &AUpdateName, QString &ErrorDesc)
{
    // Trimming serves the test only; a name of nothing but spaces counts as missing.
    if (AUpdateName.trimmed().isEmpty()) {
        ErrorDesc = QString::fromLatin1(SUpdateNameNotSpecified);
        return false;
    }
    return true;
}

namespace {

// The character at APos of AText, both halves of a surrogate pair together.
QString CharacterAt(const QString &AText, qsizetype APos)
{
    const bool pair =
        AText.at(APos).isHighSurrogate() && APos + 1 < AText.size() && AText.at(APos + 1).isLowSurrogate();
    return AText.mid(APos, pair ? 2 : 1);
}

// An invisible or look-alike character is told by its code as well.
QString CodePointText(const QString &ACharacter)
{
    // CharacterAt gives two units only for a valid surrogate pair, so the size alone tells which
    // conversion applies.
    const char32_t code = ACharacter.size() == 2 ? QChar::surrogateToUcs4(ACharacter.at(0), ACharacter.at(1))
                                                 : ACharacter.at(0).unicode();
    return QStringLiteral("U+%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool TNotesPageLogic::CheckCodePage(const TSettings &ASettings, TNotesField &AField, QString &ErrorDesc)
{
    AField = TNotesField::None;
    const struct
    {
        TNotesField Field;
        const char *Name;
        QString Text;
    } fields[] = {
        {TNotesField::UpdateName, SUpdateNameField, ExpandUpdateNameMacros(ASettings)},
        {TNotesField::UpdateDesc, SUpdateDescField, ASettings.UpdateDesc.trimmed()},
    };
    // The name comes first, so when both fields hold an unwritable character the name is the one
    // reported.
    for (const auto &field : fields) {
        const qsizetype pos = codepage::FirstUnwritableChar(field.Text);
        if (pos < 0)
            continue;
        const QString ch = CharacterAt(field.Text, pos);
        AField = field.Field;
        ErrorDesc = QString::fromLatin1(field.Name) + QStringLiteral(" contains the character ") +
                    DoubleQuoted(ch) + QStringLiteral(" (") + CodePointText(ch) +
                    QStringLiteral("), which the code page ") +
                    QString::fromLatin1(codepage::AnsiCodePage()) +
                    QStringLiteral(" of the update descriptor cannot write");
        // A macro brings in the names of the source folder and the folders above it.
        if (field.Field == TNotesField::UpdateName && !ASettings.UpdateName.contains(ch))
            ErrorDesc +=
                QStringLiteral("; it comes from the name of a folder that a macro of the name stands for");
        return false;
    }
    return true;
}

QString ExpandUpdateNameMacros(const TSettings &ASettings)
{
    const QString &text = ASettings.UpdateName;
    const qsizetype size = text.size();
    QString result;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype percent = text.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            result += text.mid(i);
            break;
        }
        result += text.mid(i, percent - i);
        i = percent;
        // "%%" is tested before the macros and both signs are consumed, so "%%SRC_DIR%" yields the
        // literal "%SRC_DIR%".
        if (i + 1 < size && text.at(i + 1) == u'%') {
            result += QLatin1Char('%');
            i += 2;
            continue;
        }
        qsizetype p = i + 1;
        // A negative n means that no macro has been recognised; p runs ahead while i still marks
        // the opening "%".
        int n = -1;
        if (MatchesAsciiIgnoringCase(text, p, QLatin1StringView("SRC_DIR"))) {
            n = 0;
            p += 7;
            if (MatchesAsciiIgnoringCase(text, p, QLatin1StringView("_UP"))) {
                p += 3;
                // Without digits "_UP" means one level, and p stays on the closing "%" for the
                // test below. "_UP" followed by anything else, as in "%SRC_DIR_UPx%", is no macro.
                if (p < size && text.at(p) == u'%')
                    n = 1;
                else if (!ParseDecimalDigits(text, p, n))
                    n = -1;
            }
        }
        // The closing "%" is required, which rejects "%SRC_DIRX%". For the source folder "/a/b/c",
        // "%SRC_DIR_UP2%" climbs to "/a" and adds "a". The inserted name goes straight to the
        // result, so a "%" inside it is not expanded again.
        if (n >= 0 && p < size && text.at(p) == u'%') {
            result += SourceFolderName(ASettings.SrcFolder, n);
            i = p + 1;
            continue;
        }
        // Not a macro: the "%" and what follows it up to the next "%" stay as typed.
        const qsizetype next = text.indexOf(QLatin1Char('%'), i + 1);
        if (next < 0) {
            result += text.mid(i);
            break;
        }
        result += text.mid(i, next - i);
        // The next "%" is not consumed, as it may open a macro: in "5% of %SRC_DIR%" the text "%
        // of " is copied and the scan resumes at the second "%".
        i = next;
    }
    return result;
}
