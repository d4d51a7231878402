/*
 * Tests the logic behind a condition dialog without a window: a stored condition fills the dialog
 * state, and GetCondition builds a new condition from that state or returns null with a message.
 * Two table-driven suites cover the round trip and the refusals; the single tests after them cover
 * the combo helpers, fixed lists, operator inversion and the lookup of pages by caption. Kind
 * picks the page that GetCondition reads, so tests set it directly or through InitFromCondition.
 */
#include "ConditionDlgLogic.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A stored condition through the dialog and back: the kind it opens on, and the condition OK makes of it.
struct TRoundTrip
{
    const char *Name;
    // A factory rather than a condition: the table copies its rows, and a row holding a unique_ptr
    // could not be copied.
    std::function<std::unique_ptr<TCondition>()> Make;
    TConditionKind Kind;
    bool Neg;          // of the condition OK gives
    const char *Shown; // its display text
};

// Googletest prints a row through this operator, found because it shares the row type's namespace;
// without it a failure would show the struct's raw bytes.
std::ostream &operator<<(std::ostream &os, const TRoundTrip &c)
{
    return os << c.Name;
}

class ConditionDlgRoundTrip : public testing::TestWithParam<TRoundTrip>
{
};

// Runs a row through two dialogs in turn. The first result is compared with the row, the second
// only with the first, because the first pass may rewrite the stored text, such as X64 to x64.
// After that the text has to stay the same.
TEST_P(ConditionDlgRoundTrip, OpensOnItsKindAndGivesTheEqualCondition)
{
    const TRoundTrip &c = GetParam();
    const std::unique_ptr<TCondition> stored = c.Make();
    TConditionDlgLogic dlg;
    dlg.InitFromCondition(stored.get());
    EXPECT_EQ(dlg.Kind, c.Kind);
    QString error;
    const std::unique_ptr<TCondition> back = dlg.GetCondition(error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(back->GetName(), stored->GetName());
    // Compared with the row and not with the stored condition: a stored NOT may have moved into
    // the operator.
    EXPECT_EQ(back->Neg(), c.Neg);
    EXPECT_EQ(back->GetDisplayText(), QString::fromUtf8(c.Shown));
    // What OK gives opens on the same page with the same values.
    TConditionDlgLogic again;
    again.InitFromCondition(back.get());
    const std::unique_ptr<TCondition> twice = again.GetCondition(error);
    ASSERT_TRUE(twice) << error.toStdString();
    EXPECT_EQ(twice->EncodeToString(), back->EncodeToString());
}

// Passes neg and then the texts to the constructor, so their order has to match that class: path,
// operator, value for a file version. The pointers are kept and converted on each call, so they
// must outlive the table, as string literals do.
template <class C, class... A>
std::function<std::unique_ptr<TCondition>()> MakeNeg(bool neg, A... args)
{
    return [=] { return std::unique_ptr<TCondition>(new C(neg, QString::fromUtf8(args)...)); };
}

// Kinds with an operator come back with Neg false, as the NOT is folded into the operator: NOT >
// windows 10 is shown as <= Win10. Existence and computer-type kinds have no operator to invert,
// so their Neg stays as stored. Values are brought to one spelling: SK, slo and slovak all end as
// SKY. A version absent from the list, such as 6.1.7600, passes through unchanged. A new row needs
// the values expected after this rewriting.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ConditionDlgRoundTrip,
    testing::Values(
        TRoundTrip{"Platform", MakeNeg<TConditionOSPlatform>(false, "=", "x64"), ckOSPlatform, false,
                   "OS Platform = x64"},
        TRoundTrip{"NegatedPlatform", MakeNeg<TConditionOSPlatform>(true, "=", "x32"), ckOSPlatform, false,
                   "OS Platform <> x32"},
        TRoundTrip{"PlatformInOtherCase", MakeNeg<TConditionOSPlatform>(false, "<>", "X64"), ckOSPlatform,
                   false, "OS Platform <> x64"},
        TRoundTrip{"OSShortName", MakeNeg<TConditionOS>(false, ">=", "WinXP"), ckOS, false,
                   "Operating System >= WinXP"},
        TRoundTrip{"OSDisplayNameStoredShort", MakeNeg<TConditionOS>(false, "=", "Windows 8.1"), ckOS, false,
                   "Operating System = Win8.1"},
        TRoundTrip{"NegatedOS", MakeNeg<TConditionOS>(true, ">", "windows 10"), ckOS, false,
                   "Operating System <= Win10"},
        TRoundTrip{"OSWithoutDotVariant", MakeNeg<TConditionOS>(false, "<", "WindowsNT351"), ckOS, false,
                   "Operating System < WinNT3.51"},
        TRoundTrip{"NegatedOSVersion", MakeNeg<TConditionOSVer>(true, ">=", "6.0"), ckOSVer, false,
                   "OS version < 6.0"},
        TRoundTrip{"OSVersionNotInTheList", MakeNeg<TConditionOSVer>(false, ">", "6.1.7600"), ckOSVer, false,
                   "OS version > 6.1.7600"},
        TRoundTrip{"OSVersionTen", MakeNeg<TConditionOSVer>(false, "=", "10.0"), ckOSVer, false,
                   "OS version = 10.0"},
        TRoundTrip{"AppVersion", MakeNeg<TConditionAppVer>(false, ">=", "1.2.3.4"), ckAppVer, false,
                   "Application version >= 1.2.3.4"},
        TRoundTrip{"NegatedAppVersion", MakeNeg<TConditionAppVer>(true, "<", "2.0.0.0"), ckAppVer, false,
                   "Application version >= 2.0.0.0"},
        TRoundTrip{"FileVersionBySourceFile",
                   MakeNeg<TConditionFileVer>(false, ".\\bin\\app.exe", "<", "bin\\app.exe"), ckFileVer,
                   false, "Target file \".\\bin\\app.exe\" version < bin\\app.exe"},
        TRoundTrip{"NegatedFileVersion", MakeNeg<TConditionFileVer>(true, ".\\a.dll", "=", "1.0.0.0"),
                   ckFileVer, false, "Target file \".\\a.dll\" version <> 1.0.0.0"},
        TRoundTrip{"ProductVersion", MakeNeg<TConditionProductVer>(false, ".\\a.dll", "<=", "2.0.0.0"),
                   ckProductVer, false, "Target product \".\\a.dll\" version <= 2.0.0.0"},
        TRoundTrip{"FileExists", MakeNeg<TConditionFileExists>(false, ".\\x.txt"), ckFileExists, false,
                   "Target file \".\\x.txt\" EXISTS"},
        TRoundTrip{"FileNotExists", MakeNeg<TConditionFileExists>(true, ".\\x.txt"), ckFileExists, true,
                   "Target file \".\\x.txt\" NOT exists"},
        TRoundTrip{"DirNotExists", MakeNeg<TConditionDirExists>(true, ".\\bin"), ckDirExists, true,
                   "Target directory \".\\bin\" NOT exists"},
        TRoundTrip{"FileOrDirExists", MakeNeg<TConditionFileDirExists>(false, ".\\data"), ckFileDirExists,
                   false, "Target file or directory \".\\data\" EXISTS"},
        TRoundTrip{"LanguageTwoLetters", MakeNeg<TConditionLanguage>(false, "=", "SK"), ckLanguage, false,
                   "Inst. Language = SKY"},
        TRoundTrip{"LanguageLowerCode", MakeNeg<TConditionLanguage>(false, "=", "slo"), ckLanguage, false,
                   "Inst. Language = SKY"},
        TRoundTrip{"NegatedLanguageByName", MakeNeg<TConditionLanguage>(true, "=", "slovak"), ckLanguage,
                   false, "Inst. Language <> SKY"},
        TRoundTrip{"NotServer", [] { return std::unique_ptr<TCondition>(new TConditionIsServer(true)); },
                   ckIsServer, true, "Computer is NOT server"},
        TRoundTrip{"Notebook", [] { return std::unique_ptr<TCondition>(new TConditionIsNotebook(false)); },
                   ckIsNotebook, false, "Computer is notebook"},
        TRoundTrip{"NotWorkstation",
                   [] { return std::unique_ptr<TCondition>(new TConditionIsWorkstation(true)); },
                   ckIsWorkstation, true, "Computer is NOT workstation"}),
    [](const testing::TestParamInfo<TRoundTrip> &info) { return std::string(info.param.Name); });

// A page left incomplete, or a value that the condition class refuses.
struct TIncomplete
{
    const char *Name;
    std::function<void(TConditionDlgLogic &)> Fill;
    // Exact text expected: a dialog constant where the page check fails, a literal where the
    // condition class reports the error.
    const char *Message;
};

std::ostream &operator<<(std::ostream &os, const TIncomplete &c)
{
    return os << c.Name;
}

class ConditionDlgRefuses : public testing::TestWithParam<TIncomplete>
{
};

TEST_P(ConditionDlgRefuses, AnIncompletePageWithItsMessage)
{
    TConditionDlgLogic dlg;
    GetParam().Fill(dlg);
    QString error;
    EXPECT_FALSE(dlg.GetCondition(error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().Message));
}

// Selects the item with this text.
void Pick(TComboState &combo, const char *text)
{
    combo.Select(FindComboItem(combo, QString::fromUtf8(text)));
    // A mistyped item text would otherwise look like a field left empty and could pass a refusal
    // test for the wrong reason. The assertion leaves only this helper: the caller continues with
    // the failure recorded.
    ASSERT_GE(combo.ItemIndex, 0) << text;
}

// The rows also pin the order of the checks: an empty page gives the message for its first field,
// and filling that field moves the message to the next. For a file version that is name, operator,
// value, so the row with only the name filled expects the operator message. Reordering checks in
// GetCondition changes which message a row gets.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, ConditionDlgRefuses,
    testing::Values(
        TIncomplete{"NoKind", [](TConditionDlgLogic &) {}, SCondDlgNoneFunction},
        TIncomplete{"PlatformOperator", [](TConditionDlgLogic &d) { d.Kind = ckOSPlatform; },
                    SCondDlgOSPlatformOp},
        TIncomplete{"Platform",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckOSPlatform;
                        Pick(d.cbOSPlatformOp, "=");
                    },
                    SCondDlgOSPlatform},
        TIncomplete{"OSOperator", [](TConditionDlgLogic &d) { d.Kind = ckOS; }, SCondDlgOSOp},
        TIncomplete{"UnknownStoredOS",
                    [](TConditionDlgLogic &d) {
                        // The name matches no item, so the dialog has no system chosen and asks
                        // for one. The stored condition is destroyed when this lambda returns,
                        // before GetCondition runs, so the dialog has to keep values and not the
                        // pointer.
                        const TConditionOS stored(false, QStringLiteral("="), QStringLiteral("Windows 12"));
                        d.InitFromCondition(&stored);
                    },
                    SCondDlgOS},
        TIncomplete{"OSVersionOperator", [](TConditionDlgLogic &d) { d.Kind = ckOSVer; }, SCondDlgOSVerOp},
        TIncomplete{"OSVersionBlank",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckOSVer;
                        Pick(d.cbOSVerOp, ">");
                        // Blanks alone count as no version, so the page's own message is expected.
                        d.cbOSVer.Text = QStringLiteral("   ");
                    },
                    SCondDlgOSVer},
        TIncomplete{"OSVersionRefusedByTheClass",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckOSVer;
                        Pick(d.cbOSVerOp, ">");
                        // Four parts get past the page's check and are refused by the condition
                        // class; three parts, as in 6.1.7600, are accepted in the round trip.
                        d.cbOSVer.Text = QStringLiteral("6.1.7600.0");
                    },
                    "Invalid OS version \"6.1.7600.0\""},
        TIncomplete{"AppVersionOperator", [](TConditionDlgLogic &d) { d.Kind = ckAppVer; }, SCondDlgAppVerOp},
        TIncomplete{"AppVersionOfThreeParts",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckAppVer;
                        Pick(d.cbAppVerOp, ">=");
                        d.edAppVer = QStringLiteral("1.2.3");
                    },
                    SCondDlgAppVer},
        TIncomplete{"FileVersionName", [](TConditionDlgLogic &d) { d.Kind = ckFileVer; }, SCondDlgFileName},
        TIncomplete{"FileVersionOperator",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckFileVer;
                        d.edFileVerName = QStringLiteral(".\\a.exe");
                    },
                    SCondDlgFileVerOp},
        TIncomplete{"FileVersionValue",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckFileVer;
                        d.edFileVerName = QStringLiteral(".\\a.exe");
                        Pick(d.cbFileVerOp, "<");
                        d.edFileVer = QStringLiteral("  ");
                    },
                    SCondDlgFileVer},
        TIncomplete{"FileVersionRefusedByTheClass",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckFileVer;
                        d.edFileVerName = QStringLiteral(".\\a.exe");
                        Pick(d.cbFileVerOp, "<");
                        // Not a version, not an .exe or .dll name, and not the target's own name
                        // a.exe, so it fails all three forms the message lists.
                        d.edFileVer = QStringLiteral("b.txt");
                    },
                    "File Version not specified or invalid, must be in format N.N.N.N, or file name with "
                    "extension .exe or .dll, or same file name (a) must be specified"},
        TIncomplete{"ProductVersionName", [](TConditionDlgLogic &d) { d.Kind = ckProductVer; },
                    SCondDlgFileName},
        TIncomplete{"ProductVersionOperator",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckProductVer;
                        d.edProductVerName = QStringLiteral("a.exe");
                    },
                    SCondDlgProductVerOp},
        TIncomplete{"ProductVersionValue",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckProductVer;
                        d.edProductVerName = QStringLiteral("a.exe");
                        Pick(d.cbProductVerOp, "=");
                    },
                    SCondDlgProductVer},
        TIncomplete{"FileExistsName", [](TConditionDlgLogic &d) { d.Kind = ckFileExists; }, SCondDlgFileName},
        TIncomplete{"FileExistsChoice",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckFileExists;
                        d.edFileExistsName = QStringLiteral("a");
                    },
                    SCondDlgOperator},
        TIncomplete{"DirExistsName", [](TConditionDlgLogic &d) { d.Kind = ckDirExists; }, SCondDlgDirName},
        TIncomplete{"FileDirExistsName", [](TConditionDlgLogic &d) { d.Kind = ckFileDirExists; },
                    SCondDlgFileDirName},
        TIncomplete{"FileDirExistsChoice",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckFileDirExists;
                        d.edFileDirExistsName = QStringLiteral("a");
                    },
                    SCondDlgOperator},
        TIncomplete{"LanguageOperator", [](TConditionDlgLogic &d) { d.Kind = ckLanguage; },
                    SCondDlgLanguageOp},
        TIncomplete{"Language",
                    [](TConditionDlgLogic &d) {
                        d.Kind = ckLanguage;
                        Pick(d.cbLanguageOp, "<>");
                    },
                    SCondDlgLanguage},
        TIncomplete{"UnknownStoredLanguage",
                    [](TConditionDlgLogic &d) {
                        // FR is not among the six listed languages, so the result is the same
                        // message as for a language not chosen.
                        const TConditionLanguage stored(false, QStringLiteral("="), QStringLiteral("FR"));
                        d.InitFromCondition(&stored);
                    },
                    SCondDlgLanguage},
        TIncomplete{"ServerChoice", [](TConditionDlgLogic &d) { d.Kind = ckIsServer; }, SCondDlgOperator},
        TIncomplete{"NotebookChoice", [](TConditionDlgLogic &d) { d.Kind = ckIsNotebook; }, SCondDlgOperator},
        TIncomplete{"WorkstationChoice", [](TConditionDlgLogic &d) { d.Kind = ckIsWorkstation; },
                    SCondDlgOperator}),
    [](const testing::TestParamInfo<TIncomplete> &info) { return std::string(info.param.Name); });

// Both ways of entering a version have to end in the same encoded text: typed blanks are trimmed,
// and of a list item only the part before its description counts, so both give 6.1.
TEST(ConditionDlg, TypedVersionAndListItemGiveTheSameCondition)
{
    TConditionDlgLogic typed;
    typed.Kind = ckOSVer;
    Pick(typed.cbOSVerOp, ">=");
    typed.cbOSVer.Text = QStringLiteral(" 6.1 ");
    TConditionDlgLogic picked;
    picked.Kind = ckOSVer;
    Pick(picked.cbOSVerOp, ">=");
    Pick(picked.cbOSVer, "6.1   (Windows 7, Server 2008 R2)");
    // Selecting an item also fills the edit text with the full caption, so GetCondition has to cut
    // the version out of it.
    EXPECT_EQ(picked.cbOSVer.Text, QStringLiteral("6.1   (Windows 7, Server 2008 R2)"));
    QString error;
    const auto a = typed.GetCondition(error);
    const auto b = picked.GetCondition(error);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->EncodeToString(), b->EncodeToString());
    EXPECT_EQ(a->GetDisplayText(), QStringLiteral("OS version >= 6.1"));
}

// A stored version found in the list selects its item; 5.1 is the third, index 2. Another version
// stays as free text with index -1, so opening the dialog does not lose it.
TEST(ConditionDlg, StoredOSVersionShowsItsListItemOrItsOwnText)
{
    TConditionDlgLogic listed;
    const TConditionOSVer stored(false, QStringLiteral("<"), QStringLiteral("5.1"));
    listed.InitFromCondition(&stored);
    EXPECT_EQ(listed.cbOSVer.ItemIndex, 2);
    EXPECT_EQ(listed.cbOSVer.Text, QStringLiteral("5.1   (Windows XP)"));
    TConditionDlgLogic typed;
    const TConditionOSVer other(false, QStringLiteral("<"), QStringLiteral("6.1.7600"));
    typed.InitFromCondition(&other);
    EXPECT_EQ(typed.cbOSVer.ItemIndex, -1);
    EXPECT_EQ(typed.cbOSVer.Text, QStringLiteral("6.1.7600"));
}

TEST(ConditionDlg, ListsHoldTheirFixedItems)
{
    const TConditionDlgLogic dlg;
    ASSERT_EQ(dlg.cbOS.Items.size(), 27);
    EXPECT_EQ(dlg.cbOS.Items.first(), QStringLiteral("Windows 95"));
    EXPECT_EQ(dlg.cbOS.Items.last(), QStringLiteral("Windows Server 2022"));
    EXPECT_EQ(dlg.cbLanguage.Items, QStringList({"ENG (English)", "SKY (Slovak)", "CZY (Czech)",
                                                 "PLK (Polish)", "DEU (German)", "HUN (Hungarian)"}));
    EXPECT_EQ(dlg.cbOSVerOp.Items, QStringList({">", ">=", "<", "<=", "=", "<>"}));
    EXPECT_EQ(dlg.cbOSVer.Items.size(), 9);
    EXPECT_EQ(dlg.cbOSVer.Items.last(), QStringLiteral("10.0  (Windows 10, 11, Server 2016, 2019, 2022)"));
    // Versions may be typed, systems may not: an unlisted stored version survives, while an
    // unlisted system name is refused.
    EXPECT_TRUE(dlg.cbOSVer.Editable);
    EXPECT_FALSE(dlg.cbOS.Editable);
    EXPECT_EQ(dlg.cbFileExists.Items, QStringList({"File NOT Exists", "File Exists"}));
    EXPECT_EQ(dlg.Kind, ckNone);
}

// Null is allowed and leaves the dialog with no kind, the state in which it is built.
TEST(ConditionDlg, NullConditionChangesNothing)
{
    TConditionDlgLogic dlg;
    dlg.InitFromCondition(nullptr);
    EXPECT_EQ(dlg.Kind, ckNone);
    EXPECT_EQ(ConditionKindOf(nullptr), ckNone);
}

// A negated comparison is shown by its complement, not its mirror image: NOT (a > b) is a <= b, so
// > pairs with <= and not with <. Unknown text such as ~ is returned unchanged.
TEST(ConditionDlg, DisplayOperatorOfNegatedConditions)
{
    const std::pair<const char *, const char *> inverse[] = {
        {"=", "<>"}, {"<>", "="}, {">", "<="}, {"<=", ">"}, {"<", ">="}, {">=", "<"}, {"~", "~"},
    };
    for (const auto &[op, shown] : inverse) {
        EXPECT_EQ(GetDisplayOperator(true, QString::fromLatin1(op)), QString::fromLatin1(shown)) << op;
        EXPECT_EQ(GetDisplayOperator(false, QString::fromLatin1(op)), QString::fromLatin1(op)) << op;
    }
}

TEST(ConditionDlg, ComboRoutines)
{
    TComboState list;
    // Two items differ only in case, to show that the search ignores case and returns the first
    // match: BETA finds beta at index 1, not the exact item at index 2.
    list.Items = {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("BETA")};
    EXPECT_EQ(FindComboItem(list, QStringLiteral("BETA")), 1);
    EXPECT_EQ(FindComboItem(list, QStringLiteral("gamma")), -1);
    QString value;
    EXPECT_FALSE(GetComboValue(list, value));
    list.Select(2);
    ASSERT_TRUE(GetComboValue(list, value));
    EXPECT_EQ(value, QStringLiteral("BETA"));
    // An index past the end, here 7 with 3 items, clears the selection instead of keeping the old
    // one.
    list.Select(7);
    EXPECT_EQ(list.ItemIndex, -1);

    TComboState editable;
    editable.Editable = true;
    // In an editable combo the text decides: empty text gives no value, and typed text is taken
    // even though the list has no items.
    EXPECT_FALSE(GetComboValue(editable, value));
    editable.Text = QStringLiteral("typed");
    ASSERT_TRUE(GetComboValue(editable, value));
    EXPECT_EQ(value, QStringLiteral("typed"));
}

TEST(ConditionDlg, PagesAreFoundByCaptionInAnyCase)
{
    QStringList captions = {QStringLiteral("None")};
    for (const auto &kind : ConditionKinds)
        captions << QString::fromLatin1(kind.PageCaption).toLower();
    // The swap proves that captions count and not positions: the OS platform page moves from 1 to
    // 5 and the file version page from 5 to 1, while 4 and 13 stay. Index 0 is the None page.
    captions.swapItemsAt(1, 5);
    const auto indexes = FindConditionPageIndexes(captions);
    EXPECT_EQ(indexes[ckOSPlatform], 5);
    EXPECT_EQ(indexes[ckFileVer], 1);
    EXPECT_EQ(indexes[ckAppVer], 4);
    EXPECT_EQ(indexes[ckIsWorkstation], 13);
    // Dropping one caption leaves a kind without a page, which has to throw rather than return an
    // index to a wrong page.
    captions.removeAt(7);
    try {
        FindConditionPageIndexes(captions);
        // Reached only when nothing was thrown; without it the test would pass silently.
        FAIL() << "a missing page went unnoticed";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), SConditionInvalidPageName);
    }
}

} // namespace
