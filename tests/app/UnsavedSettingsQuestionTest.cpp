/*
 * Drives the main form through its New, Open and recent-file menu actions and checks when it asks
 * about unsaved settings, what it asks, and what each answer leaves on disk and in the controls.
 * Each parameterized case first brings the form to a known named or unnamed state, optionally
 * edits the source folder, queues the dialog answers in Prompt, and only then triggers the action.
 * Afterwards it compares the recorded questions, the file bytes and the form state. Two further
 * tests cover a failed open followed by closing, and a recent list whose paths differ only by
 * letter case.
 */
#include "AppPaths.h"
#include "MainFormFixture.h"
#include "PrepareUpdateDlg.h"
#include "RecentFilesLogic.h"
#include "SettingsFileLogic.h"
#include "UpdateFixtures.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

const QString Build = QStringLiteral("/data/Build");
// The operator's change differs only by letter case: another folder on this file system.
const QString ChangedBuild = QStringLiteral("/data/build");
// Stored only in the second file, so seeing it in the source edit proves that file was loaded.
const QString Other = QStringLiteral("/data/Other");

// Ends with an opening quote: the test appends the file name and the closing quote with a question
// mark, then compares the whole text exactly.
const QString FileChangedText = QStringLiteral("Settings (or file format) was changed.\r\n"
                                               "Do you want save settings to file\r\n\"");
const QString NotSavedText =
    QStringLiteral("Current settings are not saved.\r\nDo you want to save the current settings?");

enum class TCommand
{
    New,
    Open,
    Recent,
};

struct TReplaceCase
{
    std::string Name;
    TCommand Command;
    bool NamedFile; // a settings file is open; otherwise the settings are unnamed
    bool Changed;
    int Answer; // answer to the question, mrNone when none is expected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TReplaceCase; failures then show the case name instead of raw bytes.
void PrintTo(const TReplaceCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class UnsavedSettingsQuestion : public testsupport::TMainFormFixture,
                                public ::testing::WithParamInterface<TReplaceCase>
{
protected:
    static TSettings SettingsWithSource(const QString &ASource)
    {
        TSettings settings;
        ClearSettings(settings);
        settings.SrcFolder = ASource;
        settings.UpdateName = QStringLiteral("Client 3.1");
        return settings;
    }

    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed load the caller still gets a settings object, and the error
    // text is in the test log.
    static TSettings Read(const QString &AFileName)
    {
        TSettings settings;
        QStringList lines;
        QString error;
        EXPECT_TRUE(LoadSettingsFromFile(settings, AFileName, lines, error))
            << AFileName.toStdString() << ": " << error.toStdString();
        return settings;
    }

    static QByteArray Bytes(const QString &AFileName) { return testsupport::ReadBytes(AFileName); }

    QLineEdit &SourceEdit() { return *Form().PageSource->edSourceFolder; }
};

TEST_P(UnsavedSettingsQuestion, NewOpenAndRecentAskLikeClosing)
{
    const TReplaceCase &c = GetParam();
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    const QString other = ConfigFile(QStringLiteral("other.ssf"));
    const QString savedAs = ConfigFile(QStringLiteral("saved-as.ssf"));
    // Both files are written in every case, even the unnamed ones, so that the later byte
    // comparisons have real content to compare.
    WriteSettingsFile(named, SettingsWithSource(Build));
    WriteSettingsFile(other, SettingsWithSource(Other));

    if (c.NamedFile) {
        Prompt.AnswerFile(named);
        Form().MnOpenSettings->trigger();
    } else {
        // Unnamed settings as the last settings bring them at start.
        Form().State().Settings = SettingsWithSource(Build);
        Form().InitControlsBySettings(Form().State().Settings);
        // LoadedSettings is filled from the same settings the controls just received, so an
        // unchanged unnamed case starts with no difference to ask about.
        Form().PutSettingsToStringList(Form().State().Settings, &Form().State().LoadedSettings);
    }
    // Comes after the open above, so that this file is the first recent entry, the one the Recent
    // command triggers below.
    Form().AddToRecentFiles(other);
    ASSERT_EQ(Form().State().SettingsFileName, c.NamedFile ? named : QString());
    const QByteArray namedBefore = Bytes(named);
    const QByteArray otherBefore = Bytes(other);
    // Drops whatever the setup recorded, so the question count below covers the command alone.
    Prompt.ClearRecorded();

    OpenPage(wpSource);
    if (c.Changed)
        SourceEdit().setText(ChangedBuild);

    switch (c.Command) {
    case TCommand::New:
        break;
    case TCommand::Open:
        Prompt.AnswerFile(other);
        break;
    case TCommand::Recent:
        break;
    }
    // Answers must be queued before the trigger, since the action runs its dialogs before
    // trigger() returns. For Open with unnamed settings and Yes, two file names are queued: first
    // the file to open, then the save name.
    if (c.Answer != mrNone)
        Prompt.AnswerMessage(c.Answer);
    if (c.Answer == mrYes && !c.NamedFile)
        Prompt.AnswerFile(savedAs);

    switch (c.Command) {
    case TCommand::New:
        Form().MnNewSettings->trigger();
        break;
    case TCommand::Open:
        Form().MnOpenSettings->trigger();
        break;
    case TCommand::Recent:
        ASSERT_FALSE(Form().RecentFilesMenuItems.isEmpty());
        Form().RecentFilesMenuItems[0]->trigger();
        break;
    }

    // The question, when there is one, is the closing question.
    const QStringList questions = Prompt.Texts(mtConfirmation);
    if (c.Answer == mrNone) {
        EXPECT_TRUE(questions.isEmpty()) << questions.join(QStringLiteral(" / ")).toStdString();
    } else {
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0],
                  c.NamedFile ? FileChangedText + named + QStringLiteral("\" ?") : NotSavedText);
    }
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());

    // On disk: only "Yes" writes, and it writes the operator's change where the question said.
    EXPECT_EQ(Bytes(other), otherBefore);
    // A named file is saved in place, while unnamed settings go to the chosen save name. Without
    // Yes, the named file keeps its bytes and no new file appears.
    if (c.Answer == mrYes) {
        EXPECT_EQ(Read(c.NamedFile ? named : savedAs).SrcFolder, ChangedBuild);
    } else {
        EXPECT_EQ(Bytes(named), namedBefore);
        EXPECT_FALSE(QFile::exists(savedAs));
    }

    // In the form: Cancel keeps everything; otherwise the command did its work.
    if (c.Answer == mrCancel) {
        EXPECT_EQ(Form().State().SettingsFileName, c.NamedFile ? named : QString());
        EXPECT_EQ(SourceEdit().text(), ChangedBuild);
        return;
    }
    if (c.Command == TCommand::New) {
        EXPECT_TRUE(Form().State().SettingsFileName.isEmpty());
        EXPECT_TRUE(SourceEdit().text().isEmpty());
    } else {
        EXPECT_EQ(Form().State().SettingsFileName, other);
        EXPECT_EQ(SourceEdit().text(), Other);
        // value(0) yields an empty string for an empty list, so a missing entry fails the
        // comparison instead of indexing out of range.
        EXPECT_EQ(Form().State().RecentSettingsFiles.value(0), other);
    }
}

// Builds 3 commands x 2 starting states x 4 outcomes = 24 cases. Only the unchanged outcome
// expects no question.
std::vector<TReplaceCase> ReplaceCases()
{
    std::vector<TReplaceCase> cases;
    const std::pair<TCommand, const char *> commands[] = {
        {TCommand::New, "new"}, {TCommand::Open, "open"}, {TCommand::Recent, "recent"}};
    for (const auto &entry : commands) {
        // Named copies: clang does not let a lambda capture a structured binding.
        const TCommand command = entry.first;
        const char *const commandName = entry.second;
        for (const bool namedFile : {true, false}) {
            const std::string prefix = std::string(commandName) + (namedFile ? " file" : " unnamed");
            const auto add = [&](const char *AWhat, bool AChanged, int AAnswer) {
                cases.push_back({prefix + AWhat, command, namedFile, AChanged, AAnswer});
            };
            add(" unchanged", false, mrNone);
            add(" changed: yes", true, mrYes);
            add(" changed: no", true, mrNo);
            add(" changed: cancel", true, mrCancel);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsavedSettingsQuestion, ::testing::ValuesIn(ReplaceCases()),
                         [](const ::testing::TestParamInfo<TReplaceCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique. "new file changed: yes" becomes
                             // "new_file_changed__yes", since the colon and the space are each
                             // replaced.
                             std::string name = info.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

class UnsavedSettingsOpen : public testsupport::TMainFormFixture
{
};

TEST_F(UnsavedSettingsOpen, AFailedOpenLeavesNothingThatAYesCouldWriteOverTheOpenFile)
{
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    TSettings settings;
    ClearSettings(settings);
    settings.SrcFolder = Build;
    WriteSettingsFile(named, settings);
    const QString broken = ConfigFile(QStringLiteral("broken.ssf"));
    testsupport::WriteBytes(broken, "Not a settings file\r\n");
    Prompt.AnswerFile(named);
    Form().MnOpenSettings->trigger();
    // Taken after the successful open, so the final comparison catches any write made by the
    // failed open or by closing.
    const QByteArray before = testsupport::ReadBytes(named);

    Prompt.AnswerFile(broken);
    Form().MnOpenSettings->trigger();
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    // The pages show cleared settings: closing does not offer to write them over the file still named.
    Prompt.ClearRecorded();
    // Cancel keeps the form open, so close() returns false. The one recorded question must be the
    // plain closing one, not the offer to save.
    Prompt.AnswerMessage(mrCancel);
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(Prompt.Texts(mtConfirmation),
              QStringList{QStringLiteral("Are you sure to CLOSE application?")});
    EXPECT_EQ(testsupport::ReadBytes(named), before);
}

// Needs a file system that distinguishes letter case; elsewhere both names would mean one file.
TEST_F(UnsavedSettingsOpen, TheRecentListKeepsFilesThatDifferOnlyByLetterCase)
{
    const QString upper = ConfigFile(QStringLiteral("A.ssf"));
    const QString lower = ConfigFile(QStringLiteral("a.ssf"));
    TSettings settings;
    ClearSettings(settings);
    settings.SrcFolder = Build;
    WriteSettingsFile(upper, settings);
    WriteSettingsFile(lower, settings);
    Prompt.AnswerFile(upper);
    Form().MnOpenSettings->trigger();
    Prompt.AnswerFile(lower);
    Form().MnOpenSettings->trigger();
    // The file opened last comes first, and neither path replaces the other. Menu labels count
    // from one, so index 1 reads "2. " and the path.
    EXPECT_EQ(Form().State().RecentSettingsFiles, (QStringList{lower, upper}));
    ASSERT_EQ(Form().RecentFilesMenuItems.size(), 2);
    EXPECT_EQ(Form().RecentFilesMenuItems[1]->text(), QStringLiteral("2. ") + upper);
}

} // namespace
