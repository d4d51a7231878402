/*
 * Checks the decisions behind three dialogs on plain values, with no window opened: the server
 * settings, the input box and the message box with rich text. The server settings logic keeps
 * state between calls: InitFromSettings or a successful CheckSettings fills it, and SaveToSettings
 * then copies what it holds into a TServerSettings. The input and message box functions are
 * static, so their results are compared directly with the arguments given. Expected positions are
 * written as sums, so that each distance and control size in them can be recognised.
 */
#include "InputDlgLogic.h"
#include "RichEditMsgDlgLogic.h"
#include "ServerSettingsLogic.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Input that passes the check when the port is valid and a password comes with a user. The blanks
// around the proxy server are deliberate: the storing test expects them to be trimmed.
TServerSettingsInput ProxyInput(const QString &port, const QString &user = QString(),
                                const QString &password = QString())
{
    TServerSettingsInput input;
    input.Server = QStringLiteral("https://updates.example.com/qx");
    input.UseProxy = true;
    input.ProxyServer = QStringLiteral(" proxy.local ");
    input.ProxyPort = port;
    input.ProxyUser = user;
    input.ProxyPassword = password;
    return input;
}

} // namespace

// Accepted ports run from 1 to 65534, in decimal digits with blanks allowed only around them. So "
// 21 " passes, while "80 80" and "0x50" are refused, and 99999999999, too large for 32 bits, gives
// the same range error. An empty or blank port has an error of its own. A password needs a user
// that is more than blanks, but a user may go without a password.
TEST(ServerSettingsLogic, CheckTable)
{
    struct TCase
    {
        TServerSettingsInput Input;
        const char *Error; // nullptr: accepted
        // The input the error belongs to; ssfNone when the row is accepted.
        TServerSettingsField Field;
    };
    // The port is valid in this row and the next, so the blank server name is the only reason for
    // a refusal.
    TServerSettingsInput noServer = ProxyInput("21");
    noServer.Server = QStringLiteral(" \t ");
    TServerSettingsInput noProxyServer = ProxyInput("21");
    noProxyServer.ProxyServer = QStringLiteral("  ");
    const TCase cases[] = {
        {noServer, TServerSettingsLogic::SServerNotSpecified, ssfServer},
        {noProxyServer, TServerSettingsLogic::SProxyServerNotSpecified, ssfProxyServer},
        {ProxyInput(""), TServerSettingsLogic::SPortNotSpecified, ssfProxyPort},
        {ProxyInput("  "), TServerSettingsLogic::SPortNotSpecified, ssfProxyPort},
        {ProxyInput("0"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("65535"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("-8080"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("abc"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("80 80"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("99999999999"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("0x50"), TServerSettingsLogic::SPortOutOfRange, ssfProxyPort},
        {ProxyInput("65534"), nullptr, ssfNone},
        {ProxyInput(" 21 "), nullptr, ssfNone},
        {ProxyInput("1"), nullptr, ssfNone},
        {ProxyInput("8080", "", "secret"), TServerSettingsLogic::SUserNotSpecified, ssfProxyUser},
        {ProxyInput("8080", "   ", "secret"), TServerSettingsLogic::SUserNotSpecified, ssfProxyUser},
        {ProxyInput("8080", "joe", ""), nullptr, ssfNone},
        {ProxyInput("8080", "joe", " secret "), nullptr, ssfNone},
    };
    for (const TCase &c : cases) {
        TServerSettingsLogic logic;
        QString error;
        // Starts at a value that accepted rows don't expect, so they also prove that success sets
        // the field to ssfNone.
        TServerSettingsField field = ssfServer;
        const bool accepted = logic.CheckSettings(c.Input, error, &field);
        // Names the row in a failure by port and user only; the password is left out of the
        // output.
        const std::string name =
            ("port [" + c.Input.ProxyPort + "] user [" + c.Input.ProxyUser + "]").toStdString();
        EXPECT_EQ(accepted, c.Error == nullptr) << name;
        EXPECT_EQ(error, c.Error ? QString::fromLatin1(c.Error) : QString()) << name;
        EXPECT_EQ(field, c.Field) << name;
        EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "the password never reaches a message";
    }
}

TEST(ServerSettingsLogic, AcceptedValuesAreStoredTrimmed)
{
    TServerSettingsLogic logic;
    QString error;
    // The port is stored as the number that was read, not as typed: " +021 " loses its blanks,
    // plus sign and leading zero and becomes "21".
    ASSERT_TRUE(logic.CheckSettings(ProxyInput(" +021 ", " joe ", " pa ss "), error));
    TServerSettings saved;
    logic.SaveToSettings(saved);
    EXPECT_EQ(saved.Server, QStringLiteral("https://updates.example.com/qx"));
    EXPECT_EQ(saved.ProxyServer, QStringLiteral("proxy.local"));
    EXPECT_EQ(saved.ProxyPort, QStringLiteral("21"));
    EXPECT_EQ(saved.ProxyUser, QStringLiteral("joe"));
    EXPECT_EQ(saved.ProxyPass, QStringLiteral(" pa ss ")) << "the password is kept as typed";

    // Without the proxy box the proxy fields are emptied, whatever the inputs hold.
    TServerSettingsInput direct = ProxyInput("abc", "", "secret");
    // The port "abc" and the password without a user would both be refused with the proxy on, so
    // acceptance shows that these fields aren't checked when it is off.
    direct.UseProxy = false;
    direct.Server = QStringLiteral("  http://qx.local  ");
    ASSERT_TRUE(logic.CheckSettings(direct, error));
    // Saves into the same object, which still holds the proxy values of the first save; they have
    // to be overwritten with empty ones, not just skipped.
    logic.SaveToSettings(saved);
    EXPECT_EQ(saved.Server, QStringLiteral("http://qx.local"));
    EXPECT_TRUE(saved.ProxyServer.isEmpty() && saved.ProxyPort.isEmpty() && saved.ProxyUser.isEmpty() &&
                saved.ProxyPass.isEmpty());
}

// A server without a port counts as no proxy: the box is off and even the stored user and password
// are not shown. Adding the port brings all of them back.
TEST(ServerSettingsLogic, ProxyIsShownOnlyWithServerAndPort)
{
    TServerSettings settings;
    settings.Server = QStringLiteral("http://qx.local");
    settings.ProxyServer = QStringLiteral("proxy.local");
    settings.ProxyUser = QStringLiteral("joe");
    settings.ProxyPass = QStringLiteral("secret");
    TServerSettingsLogic logic;
    TServerSettingsInput shown = logic.InitFromSettings(settings);
    EXPECT_EQ(shown.Server, settings.Server);
    EXPECT_FALSE(shown.UseProxy);
    EXPECT_TRUE(shown.ProxyServer.isEmpty() && shown.ProxyPort.isEmpty() && shown.ProxyUser.isEmpty() &&
                shown.ProxyPassword.isEmpty());
    settings.ProxyPort = QStringLiteral("3128");
    shown = logic.InitFromSettings(settings);
    EXPECT_TRUE(shown.UseProxy);
    EXPECT_EQ(shown.ProxyPort, QStringLiteral("3128"));
    EXPECT_EQ(shown.ProxyPassword, QStringLiteral("secret"));
    TServerSettings saved;
    // No CheckSettings has run on this object, so what is saved here comes from InitFromSettings
    // alone.
    logic.SaveToSettings(saved);
    EXPECT_TRUE(SameServerSettings(saved, settings)) << "unchanged until a check succeeds";
}

TEST(InputDlgLogic, LayoutWithAndWithoutNote)
{
    TInputDlgLayoutInput input;
    input.NoteTop = 8;
    input.NoteHeight = 40;
    input.TitleHeight = 14;
    input.EditHeight = 22;
    input.ButtonHeight = 25;
    input.OKWidth = 75;
    input.CancelWidth = 80;
    input.ClientWidth = 466;

    // The note's height of 40 stays set but must not count. With distances of 16, 6 and 8 the
    // title is at 8, the edit at 28, the buttons at 66, and the height is 107.
    input.HasNote = false;
    TInputDlgLayout layout = TInputDlgLogic::Layout(input);
    EXPECT_FALSE(layout.NoteVisible);
    EXPECT_EQ(layout.TitleTop, 8) << "the title takes the note's place";
    EXPECT_EQ(layout.EditTop, 8 + 14 + 6);
    EXPECT_EQ(layout.ButtonsTop, 28 + 22 + 16);
    // Both buttons and the gap of 8 are centred as one group: 466 - 163 leaves 303, halved as an
    // integer to 151, so the odd pixel falls on the right.
    EXPECT_EQ(layout.OKLeft, (466 - 75 - 80 - 8) / 2);
    EXPECT_EQ(layout.CancelLeft, layout.OKLeft + 75 + 8);
    EXPECT_EQ(layout.ClientHeight, 66 + 25 + 16);

    input.HasNote = true;
    layout = TInputDlgLogic::Layout(input);
    EXPECT_TRUE(layout.NoteVisible);
    EXPECT_EQ(layout.TitleTop, 8 + 40 + 16);
    EXPECT_EQ(layout.ClientHeight, 64 + 14 + 6 + 22 + 16 + 25 + 16);

    // Distances follow the form's scale with MulDiv rounding: 16 -> 20, 6 -> 7, 8 -> 10 at 16 / 13.
    input.ScaleMul = 16;
    // Only the distances are scaled; control sizes and the note's top are used as given. 16 * 16 /
    // 13 is 19.69 and 8 * 16 / 13 is 9.85, so cutting off the fraction instead of rounding would
    // give 19 and 9 and fail here.
    input.ScaleDiv = 13;
    layout = TInputDlgLogic::Layout(input);
    EXPECT_EQ(layout.TitleTop, 8 + 40 + 20);
    EXPECT_EQ(layout.EditTop, layout.TitleTop + 14 + 7);
    EXPECT_EQ(layout.ButtonsTop, layout.EditTop + 22 + 20);
    EXPECT_EQ(layout.OKLeft, (466 - 75 - 80 - 10) / 2);
    EXPECT_EQ(layout.CancelLeft, layout.OKLeft + 75 + 10);
}

TEST(InputDlgLogic, CheckValueOutcomes)
{
    // Holds old text so that the first call shows that an accepted value clears it.
    QString error = QStringLiteral("old");
    EXPECT_TRUE(TInputDlgLogic::CheckValue(nullptr, QStringLiteral("x"), error)) << "no check: accepted";
    EXPECT_TRUE(error.isEmpty());
    const TOnCheckValue quiet = [](const QString &, QString &) { return false; };
    EXPECT_FALSE(TInputDlgLogic::CheckValue(quiet, QStringLiteral("x"), error));
    EXPECT_TRUE(error.isEmpty()) << "refused silently";
    const TOnCheckValue path = [](const QString &value, QString &desc) {
        if (value.isEmpty()) {
            desc = QStringLiteral("Path not specified");
            return false;
        }
        return true;
    };
    EXPECT_FALSE(TInputDlgLogic::CheckValue(path, QString(), error));
    EXPECT_EQ(error, QStringLiteral("Path not specified"));
    EXPECT_TRUE(TInputDlgLogic::CheckValue(path, QStringLiteral("/tmp"), error));
    // An exception from the check counts as a refusal, with its what() text as the error. The
    // return type must be spelled out, since a lambda that only throws would be deduced as void
    // and not fit the callback.
    const TOnCheckValue throwing = [](const QString &, QString &) -> bool {
        throw std::runtime_error("Invalid password or file content");
    };
    EXPECT_FALSE(TInputDlgLogic::CheckValue(throwing, QStringLiteral("x"), error));
    EXPECT_EQ(error, QStringLiteral("Invalid password or file content"));
}

// The client area grows by what the rich edit lacks, each direction on its own. For a requested
// 500 x 300 the edit needs 508 x 308 but has 320 x 128, so 188 and 180 are added to 328 x 169,
// giving 516 x 349.
TEST(RichEditMsgDlgLogic, GrowsToTheTextCappedAtThreeQuartersOfTheScreen)
{
    struct TCase
    {
        QSize Client, RichEdit, Requested, WorkArea, Expected;
    };
    // The cap limits the rich edit, not the whole client area: a height of 2000 is cut to 780,
    // which adds 780 - 128 = 652 to 169 and gives 821. In the last row the cap of 750 x 600 lies
    // below the edit's present size, and the negative difference is ignored.
    const TCase cases[] = {
        {{328, 169}, {320, 128}, {200, 60}, {1920, 1040}, {328, 169}},     // fits: never shrinks
        {{328, 169}, {320, 128}, {500, 300}, {1920, 1040}, {516, 349}},    // grows by what it lacks + 8
        {{328, 169}, {320, 128}, {400, 2000}, {1920, 1040}, {416, 821}},   // capped at 3/4 of 1040 = 780
        {{328, 169}, {320, 128}, {3000, 100}, {1920, 1040}, {1448, 169}},  // capped at 3/4 of 1920 = 1440
        {{1000, 900}, {992, 859}, {3000, 3000}, {1000, 800}, {1000, 900}}, // already larger than the cap
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TRichEditMsgDlgLogic::AdjustedClientSize(c.Client, c.RichEdit, c.Requested, c.WorkArea),
                  c.Expected)
            << c.Requested.width() << "x" << c.Requested.height();
}
