/*
 * Exercises the logic behind the main form and the settings file as plain function calls, with no
 * window shown. The hint, caption and close-question tests feed in literal values and compare the
 * returned times and texts. The settings test is one long chain: what is saved to a temporary file
 * is loaded back, and the loaded lines are then altered step by step to show which differences the
 * text comparison accepts. Its steps depend on each other, so a failed save or load ends the test
 * at once.
 */
#include "PrepareUpdateDlgLogic.h"
#include "SettingsFileLogic.h"
#include "WizardPages.h"
#include "WizardState.h"

#include <QFontMetrics>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MainFormLogic, HintsStayLongerTheLongerTheyAre)
{
    struct TCase
    {
        qsizetype Length;
        int Expected;
    };
    // The times grow by 125 for each character, with the length held between 20 and 200: 30 gives
    // 3750, 199 gives 24875, and 0 or 5000 give the same as the nearest limit. The rows at 19, 20,
    // 199 and 200 pin both edges.
    const TCase cases[] = {{0, 2500},    {19, 2500},   {20, 2500},   {30, 3750},   {100, 12500},
                           {199, 24875}, {200, 25000}, {500, 25000}, {5000, 25000}};
    for (const TCase &c : cases)
        EXPECT_EQ(HintDisplayTime(c.Length), c.Expected) << c.Length;
    // The second argument is the time for 20 characters, so 1000 makes 50 for each character and
    // 100 characters give 5000.
    EXPECT_EQ(HintDisplayTime(100, 1000), 5000);
}

TEST(MainFormLogic, LongHintsAreWrappedToTheGivenWidth)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // Trimming removes the space after the last word; the text then has single spaces only between
    // words, which the comparison after wrapping relies on.
    const QString text = QString(QStringLiteral("word ")).repeated(100).trimmed();
    const QString wrapped = WrapHintText(text, font, 300);
    const QStringList lines = wrapped.split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 300) << line.toStdString();
    // Turning each line break back into a space must restore the input exactly, so a break takes
    // the place of one space and no word is split, lost or doubled.
    EXPECT_EQ(QString(wrapped).replace(QLatin1Char('\n'), QLatin1Char(' ')), text);
    EXPECT_EQ(WrapHintText(QStringLiteral("short\r\nhint"), font, 300), QStringLiteral("short\nhint"));
}

TEST(MainFormLogic, CaptionNamesTheSettings)
{
    // An empty settings name leaves out the separator as well, not just the name.
    EXPECT_EQ(AppCaptionText(QString()), QStringLiteral("QX Zoravarize virizoz"));
    EXPECT_EQ(AppCaptionText(QStringLiteral("Last settings")),
              QStringLiteral("QX Zoravarize virizoz - Last settings"));
}

TEST(MainFormLogic, ThePreparedUpdateThatWasNotUploadedIsPointedOutFromTheSummaryPageOn)
{
    struct TCase
    {
        bool Uploaded;
        const char *Prepared;
        int MinAllowedPage;
        int CurrentPage;
        bool Expected;
    };
    // The note needs four things together: no upload yet, a folder name that is not empty, a
    // lowest allowed page not past wpFolderForUpload, and a current page not before it. Each of
    // the last four rows breaks just one of them.
    const TCase cases[] = {
        {false, "/out/upd", wpTemplate, wpFolderForUpload, true},
        {false, "/out/upd", wpSignScript, wpUpload, true},
        {false, "/out/upd", wpFolderForUpload, wpQXServer, true},
        {true, "/out/upd", wpTemplate, wpUpload, false},
        {false, "", wpTemplate, wpUpload, false},
        {false, "/out/upd", wpQXServer, wpUpload, false},
        {false, "/out/upd", wpTemplate, wpSignScript, false},
    };
    for (const TCase &c : cases) {
        TWizardState state;
        state.UpdateWasUploaded = c.Uploaded;
        state.Settings.PreparedUpdateFolder = QString::fromLatin1(c.Prepared);
        state.MinAllowedPage = c.MinAllowedPage;
        state.CurrentPage = c.CurrentPage;
        const TCloseQuestion question = CloseQuestion(state);
        EXPECT_EQ(question.NotUploaded, c.Expected) << c.MinAllowedPage << " " << c.CurrentPage;
        EXPECT_EQ(question.Text, c.Expected ? QStringLiteral("Are you sure to CLOSE application?\r\n\r\n"
                                                             "Note - the update has not been uploaded.")
                                            : QStringLiteral("Are you sure to CLOSE application?"));
    }
}

TEST(SettingsFile, WrittenSettingsReadBackAndCompareEqualIgnoringTheCaseOfNames)
{
    TSettings settings;
    ClearSettings(settings);
    settings.SrcFolder = QStringLiteral("/build/Client 3.1");
    // The semicolon, the hash and the line break in the next value would upset a file of one
    // "key=value" per line if they were written as they stand.
    settings.UpdateName = QStringLiteral("Client; release #2");
    settings.UpdateDesc = QStringLiteral("Line 1\r\nLine 2");
    settings.QXServer.Server = QStringLiteral("qx.example");
    settings.FTPServer.ConnectionType = ftpctSocks5Passive;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("a.ssf"));
    QStringList written;
    QString error;
    ASSERT_TRUE(SaveSettingsToFile(settings, fileName, written, error)) << error.toStdString();
    TSettings read;
    QStringList lines;
    ASSERT_TRUE(LoadSettingsFromFile(read, fileName, lines, error)) << error.toStdString();
    EXPECT_EQ(lines, written);
    EXPECT_EQ(read.SrcFolder, settings.SrcFolder);
    EXPECT_EQ(read.UpdateName, settings.UpdateName);
    EXPECT_EQ(read.UpdateDesc, settings.UpdateDesc);
    EXPECT_EQ(read.FTPServer.ConnectionType, ftpctSocks5Passive);
    // The header and the keys are names; the values are compared exactly, for they hold local paths.
    QStringList upper = lines;
    for (QString &line : upper) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" gives -1 and is raised as a whole; otherwise only the key is, so
        // "SrcFolder=/build" becomes "SRCFOLDER=/build".
        line = eq < 1 ? line.toUpper() : line.left(eq).toUpper() + line.mid(eq);
    }
    EXPECT_TRUE(SameSettingsText(upper, lines));
    QStringList otherCase = lines;
    for (QString &line : otherCase) {
        if (line.startsWith(QStringLiteral("SrcFolder=")))
            line = line.toUpper();
    }
    // Proves that a SrcFolder line was found and changed, so the refusal below comes from the case
    // of the value.
    ASSERT_NE(otherCase, lines);
    EXPECT_FALSE(SameSettingsText(otherCase, lines));
    // With the last line gone the remaining ones still match, yet a shorter list must not count as
    // the same settings.
    upper.removeLast();
    EXPECT_FALSE(SameSettingsText(upper, lines));

    EXPECT_FALSE(LoadSettingsFromFile(read, dir.filePath(QStringLiteral("missing.ssf")), lines, error));
    EXPECT_EQ(error,
              QStringLiteral("File \"%1\" does not exist").arg(dir.filePath(QStringLiteral("missing.ssf"))));
    // An empty name has a message of its own and is not reported as a file that does not exist.
    EXPECT_FALSE(LoadSettingsFromFile(read, QString(), lines, error));
    EXPECT_EQ(error, QStringLiteral("File name not specified"));
}

} // namespace
