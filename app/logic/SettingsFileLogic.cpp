/*
 * Turns a settings record into "key=value" lines and back, and saves and loads them as a file.
 * BuildSettingsLines writes the keys and the table in Setters reads them, so both must name the
 * same ones. Saving and loading also hand back lines that SameSettingsText can compare with fresh
 * ones to tell whether the settings changed. Proxy passwords are written sealed; one that does not
 * open stays in the record as its stored text and is written back from there.
 */
#include "SettingsFileLogic.h"

#include "CryptoAead.h"
#include "EscapeUtils.h"
#include "FileUtils.h"
#include "SettingsPasswords.h"
#include "StrUtils.h"
#include "TextFileLogic.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

void AddSettingsValue(QStringList &SList, const QString &AKey, const QString &AValue)
{
    // An empty value writes no line. Loading clears the record first, so an absent key keeps what
    // ClearSettings gave it.
    if (!AKey.isEmpty() && !AValue.isEmpty())
        SList << AKey + QLatin1Char('=') + EscapeSpecialChars(AValue);
}

// How the lines are made: for a file, an unsealable password is left out and reported; for telling whether
// the settings changed, it stands as a line no file holds.
struct TPasswordLines
{
    bool ForFile = false;
    QStringList UnsealedKeys;
    QString Reason;
};

// The stand-in of a password that cannot be sealed: outside the alphabet, so no file holds it, and
// different for another password, so that a password typed again still counts as a change. It is an HMAC
// under a key of this run, so the lines in memory tell nothing about the password.
QString UnsealedStandIn(const QString &APassword)
{
    // Made once and kept for the run. A new key for each call would give the same password a
    // different line each time, and unchanged settings would look changed.
    static const QByteArray runKey = [] {
        QByteArray key;
        if (!CryptoAead::RandomBytes(32, key))
            key = QByteArray(32, '\0');
        return key;
    }();
    return QStringLiteral("<not stored ") +
           QString::fromLatin1(CryptoAead::HmacSha256(runKey, APassword.toUtf8()).toHex()) + QLatin1Char('>');
}

void AddProtectedSettingsValue(QStringList &SList, const QString &AKey, const QString &AValue,
                               const QString &AStored, TPasswordLines &APasswords)
{
    // A stored text that could not be opened goes back as it came, until a password is typed in its place.
    if (AValue.isEmpty() && !AStored.isEmpty()) {
        AddSettingsValue(SList, AKey, AStored);
        return;
    }
    QString text;
    QString reason;
    if (TryProtectPassword(AValue, text, reason)) {
        AddSettingsValue(SList, AKey, text);
        return;
    }
    APasswords.UnsealedKeys << AKey;
    APasswords.Reason = reason;
    if (!APasswords.ForFile)
        SList << AKey + QLatin1Char('=') + UnsealedStandIn(AValue);
}

const char kPasswordNotStoredText[] = "The proxy password (%1) cannot be stored: %2";
const char kUnencodableValueText[] =
    "The value of \"%1\" holds a character that UTF-8 cannot store (half of a UTF-16 surrogate pair)";
const char kReplacedValueText[] =
    "The value of \"%1\" held a character that cannot be stored (half of a UTF-16 surrogate pair, or bytes "
    "that are not UTF-8); it was replaced by U+FFFD and the settings count as changed";
const char kPasswordKeyRefusedText[] =
    "The stored proxy password (%1) cannot be read; it is kept as it is stored. %2";

// Keys, names and the header are compared ignoring the case of ASCII letters only.
bool SameTextAscii(const QString &A, const QString &B)
{
    // The length test makes the prefix test an equality test; without it "UpdateDescriptorFile"
    // would also pass for "UpdateDesc".
    return A.size() == B.size() && HasPrefixIgnoreCase(A, B);
}

// A key's field: how it is read back into the record.
using TSetter = std::function<void(TSettings &, const QString &)>;

// The table is built on the first call and kept. Each key here needs its line in
// BuildSettingsLines, or its value would be read but lost at the next save.
const std::vector<std::pair<const char *, TSetter>> &Setters()
{
    static const std::vector<std::pair<const char *, TSetter>> setters = {
        {"KeysFolder", [](TSettings &S, const QString &V) { S.DlgKeysFolder = V; }},
        {"TemplateFile", [](TSettings &S, const QString &V) { S.TemplateFile = V; }},
        {"SrcFolder", [](TSettings &S, const QString &V) { S.SrcFolder = V; }},
        {"UpdateFolder", [](TSettings &S, const QString &V) { S.UpdateFolder = V; }},
        {"FTPUpdatesFolder", [](TSettings &S, const QString &V) { S.FTPUpdatesFolder = V; }},
        {"QXServer", [](TSettings &S, const QString &V) { S.QXServer.Server = V; }},
        {"QXProxyServer", [](TSettings &S, const QString &V) { S.QXServer.ProxyServer = V; }},
        {"QXProxyPort", [](TSettings &S, const QString &V) { S.QXServer.ProxyPort = V; }},
        {"QXProxyUser", [](TSettings &S, const QString &V) { S.QXServer.ProxyUser = V; }},
        {"QXProxyPass",
         [](TSettings &S, const QString &V) {
             // The stored text is kept only when no password came out of it, and dropped
             // otherwise. AddProtectedSettingsValue relies on this pair to write back a password
             // that this run cannot open.
             S.QXServer.ProxyPass = UnprotectPassword(V);
             S.QXProxyPassStored = S.QXServer.ProxyPass.isEmpty() ? V : QString();
         }},
        {"FTPServer", [](TSettings &S, const QString &V) { S.FTPServer.FTPServer = V; }},
        {"FTPPort", [](TSettings &S, const QString &V) { S.FTPServer.FTPPort = V; }},
        {"FTPUser", [](TSettings &S, const QString &V) { S.FTPServer.FTPUser = V; }},
        {"FTPAccount", [](TSettings &S, const QString &V) { S.FTPServer.FTPAccount = V; }},
        {"FTPUpdatesPath", [](TSettings &S, const QString &V) { S.FTPServer.UpdatesPath = V; }},
        {"FTPConnectionType",
         [](TSettings &S, const QString &V) { TryFTPConnectionTypeFromName(V, S.FTPServer.ConnectionType); }},
        {"FTPSSLType", [](TSettings &S, const QString &V) { TryFTPSSLTypeFromName(V, S.FTPServer.SSLType); }},
        {"FTPProxyServer", [](TSettings &S, const QString &V) { S.FTPServer.ProxyServer = V; }},
        {"FTPProxyPort", [](TSettings &S, const QString &V) { S.FTPServer.ProxyPort = V; }},
        {"FTPProxyUser", [](TSettings &S, const QString &V) { S.FTPServer.ProxyUser = V; }},
        {"FTPProxyPass",
         [](TSettings &S, const QString &V) {
             S.FTPServer.ProxyPass = UnprotectPassword(V);
             S.FTPProxyPassStored = S.FTPServer.ProxyPass.isEmpty() ? V : QString();
         }},
        {"FTPHttpAuthType",
         [](TSettings &S, const QString &V) {
             TryFTPHttpTunnelAuthTypeFromName(V, S.FTPServer.HttpAuthType);
         }},
        {"UpdateDescriptorFile", [](TSettings &S, const QString &V) { S.UpdateDescriptorFile = V; }},
        {"UpdateName", [](TSettings &S, const QString &V) { S.UpdateName = V; }},
        {"UpdateDesc", [](TSettings &S, const QString &V) { S.UpdateDesc = V; }},
        {"PreparedUpdateFolder", [](TSettings &S, const QString &V) { S.PreparedUpdateFolder = V; }},
    };
    return setters;
}

} // namespace

namespace {

// The order of the lines is fixed because SameSettingsText compares them by position. Moving a key
// would make an unchanged file saved earlier look changed.
void BuildSettingsLines(const TSettings &ASettings, QStringList &list, TPasswordLines &APasswords)
{
    list.clear();
    list << QString::fromLatin1(SettingsFileHeader);
    AddSettingsValue(list, QStringLiteral("KeysFolder"), ASettings.DlgKeysFolder);
    AddSettingsValue(list, QStringLiteral("TemplateFile"), ASettings.TemplateFile);
    AddSettingsValue(list, QStringLiteral("SrcFolder"), ASettings.SrcFolder);
    AddSettingsValue(list, QStringLiteral("UpdateFolder"), ASettings.UpdateFolder);
    AddSettingsValue(list, QStringLiteral("FTPUpdatesFolder"), ASettings.FTPUpdatesFolder);
    const TServerSettings &qx = ASettings.QXServer;
    AddSettingsValue(list, QStringLiteral("QXServer"), qx.Server);
    AddSettingsValue(list, QStringLiteral("QXProxyServer"), qx.ProxyServer);
    // Without a proxy server the other proxy values are left out, and so is a stored password that
    // could not be opened.
    if (!qx.ProxyServer.isEmpty()) {
        AddSettingsValue(list, QStringLiteral("QXProxyPort"), qx.ProxyPort);
        AddSettingsValue(list, QStringLiteral("QXProxyUser"), qx.ProxyUser);
        AddProtectedSettingsValue(list, QStringLiteral("QXProxyPass"), qx.ProxyPass,
                                  ASettings.QXProxyPassStored, APasswords);
    }
    // The FTP password has no key: the operator types it each time the program runs.
    const TFTPServerSettings &ftp = ASettings.FTPServer;
    AddSettingsValue(list, QStringLiteral("FTPServer"), ftp.FTPServer);
    AddSettingsValue(list, QStringLiteral("FTPPort"), ftp.FTPPort);
    AddSettingsValue(list, QStringLiteral("FTPUser"), ftp.FTPUser);
    AddSettingsValue(list, QStringLiteral("FTPAccount"), ftp.FTPAccount);
    AddSettingsValue(list, QStringLiteral("FTPUpdatesPath"), ftp.UpdatesPath);
    AddSettingsValue(list, QStringLiteral("FTPConnectionType"), FTPConnectionTypeName(ftp.ConnectionType));
    AddSettingsValue(list, QStringLiteral("FTPSSLType"), FTPSSLTypeName(ftp.SSLType));
    AddSettingsValue(list, QStringLiteral("FTPProxyServer"), ftp.ProxyServer);
    if (!ftp.ProxyServer.isEmpty()) {
        AddSettingsValue(list, QStringLiteral("FTPProxyPort"), ftp.ProxyPort);
        AddSettingsValue(list, QStringLiteral("FTPProxyUser"), ftp.ProxyUser);
        AddProtectedSettingsValue(list, QStringLiteral("FTPProxyPass"), ftp.ProxyPass,
                                  ASettings.FTPProxyPassStored, APasswords);
    }
    AddSettingsValue(list, QStringLiteral("FTPHttpAuthType"), FTPHttpTunnelAuthTypeName(ftp.HttpAuthType));
    AddSettingsValue(list, QStringLiteral("UpdateDescriptorFile"), ASettings.UpdateDescriptorFile);
    AddSettingsValue(list, QStringLiteral("UpdateName"), ASettings.UpdateName);
    AddSettingsValue(list, QStringLiteral("UpdateDesc"), ASettings.UpdateDesc);
    AddSettingsValue(list, QStringLiteral("PreparedUpdateFolder"), ASettings.PreparedUpdateFolder);
}

} // namespace

bool PutSettingsToStringList(const TSettings &ASettings, QStringList *SList)
{
    if (!SList)
        return false;
    TPasswordLines passwords;
    BuildSettingsLines(ASettings, *SList, passwords);
    return true;
}

void ApplySettingsValue(TSettings &ASettings, const QString &AKey, const QString &AValue)
{
    // An unknown key is passed over without a message. A save builds its lines from the record, so
    // such a line does not survive one.
    for (const auto &[key, setter] : Setters()) {
        if (SameTextAscii(AKey, QString::fromLatin1(key))) {
            setter(ASettings, AValue);
            return;
        }
    }
}

// Whatever can refuse the settings is checked before the write, and ALines changes only after it.
// A failed save therefore leaves the caller's lines as they were, and the settings still compare
// as unsaved.
bool SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                        QString &ErrorDesc, const TDropPasswordQuestion &AAskDrop)
{
    ErrorDesc.clear();
    if (AFileName.isEmpty()) {
        ErrorDesc = QStringLiteral("File name not specified");
        return false;
    }
    QStringList lines;
    TPasswordLines passwords;
    passwords.ForFile = true;
    BuildSettingsLines(ASettings, lines, passwords);
    // Looked for before the operator is asked or the file is touched. The message names the key,
    // which is the part before the first '=', and leaves the value out.
    const qsizetype bad = FirstUnencodableLine(lines);
    if (bad >= 0) {
        ErrorDesc =
            QString::fromLatin1(kUnencodableValueText).arg(lines.at(bad).section(QLatin1Char('='), 0, 0));
        return false;
    }
    if (!passwords.UnsealedKeys.isEmpty()) {
        const QString reason = QString::fromLatin1(kPasswordNotStoredText)
                                   .arg(passwords.UnsealedKeys.join(QStringLiteral(", ")), passwords.Reason);
        // Without a callback the answer counts as no, so a password is not dropped unasked.
        if (!AAskDrop || !AAskDrop(reason)) {
            ErrorDesc = reason;
            return false;
        }
    }
    if (!SaveTextLines(AFileName, lines, ErrorDesc))
        return false;
    if (passwords.UnsealedKeys.isEmpty())
        ALines = lines;
    else
        // The operator agreed to these settings without the password: the same settings ask no more.
        PutSettingsToStringList(ASettings, &ALines);
    return true;
}

bool ApplySettingsLines(TSettings &ASettings, const QStringList &ALines, QString &ErrorDesc,
                        QStringList *AWarnings)
{
    ErrorDesc.clear();
    // Cleared before the checks, so a refusal leaves a cleared record and not the old values.
    ClearSettings(ASettings);
    if (ALines.isEmpty()) {
        ErrorDesc = QStringLiteral("Empty file");
        return false;
    }
    if (!SameTextAscii(ALines.first(), QString::fromLatin1(SettingsFileHeader))) {
        ErrorDesc = QStringLiteral("Unsupported file format");
        return false;
    }
    QStringList warnings;
    QStringList unopened;
    for (qsizetype i = 1; i < ALines.size(); ++i) {
        const QString &line = ALines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' gives -1 and one that starts with it gives 0; neither has a key, and
        // both are skipped without a warning.
        if (eq < 1)
            continue;
        // The first '=' splits the line, so "UpdateName=a=b" gives the value "a=b".
        const QString key = TrimControl(line.left(eq));
        // Trimmed before it is unescaped, so blanks that only unescaping brings out stay in the
        // value.
        const QString raw = UnescapeSpecialChars(TrimControl(line.mid(eq + 1)));
        // A damaged file may hold half a surrogate pair, which no save could write back as it stands.
        const QString value = ReplaceLoneSurrogates(raw);
        if (value != raw)
            warnings << QString::fromLatin1(kReplacedValueText).arg(key);
        ApplySettingsValue(ASettings, key, value);
        // A password that did not open is recognised by its effect: the line had a value, but the
        // record's password is still empty after the setter ran.
        if (!value.isEmpty() &&
            ((SameTextAscii(key, QStringLiteral("QXProxyPass")) && ASettings.QXServer.ProxyPass.isEmpty()) ||
             (SameTextAscii(key, QStringLiteral("FTPProxyPass")) && ASettings.FTPServer.ProxyPass.isEmpty())))
            unopened << key;
    }
    // A password that does not open stays quiet (another user's or machine's file), unless the key file is
    // refused or damaged: then the operator has something to mend.
    if (!unopened.isEmpty()) {
        const QString refusal = PasswordKeyFileProblem();
        if (!refusal.isEmpty())
            warnings << QString::fromLatin1(kPasswordKeyRefusedText)
                            .arg(unopened.join(QStringLiteral(", ")), refusal);
    }
    if (AWarnings)
        *AWarnings = warnings;
    return true;
}

bool LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                          QString &ErrorDesc, QStringList *AWarnings, bool AFollowLink,
                          TReadRefusal *ARefusal)
{
    // The outputs are reset before the first return, so an early failure leaves no old refusal or
    // warnings behind. ALines is the exception and keeps its old lines unless the load succeeds.
    if (ARefusal)
        *ARefusal = TReadRefusal::None;
    ErrorDesc.clear();
    if (AWarnings)
        AWarnings->clear();
    ClearSettings(ASettings);
    if (AFileName.isEmpty()) {
        ErrorDesc = QStringLiteral("File name not specified");
        return false;
    }
    TReadRefusal refusal = TReadRefusal::None;
    QByteArray data;
    if (!LoadFileSafely(AFileName, kMaxTextLinesFileSize, AFollowLink, data, refusal, ErrorDesc)) {
        if (ARefusal)
            *ARefusal = refusal;
        return false;
    }
    // Bytes that are not UTF-8 come as lone surrogates, which the values report and replace like those of
    // a damaged UTF-16 file.
    const QStringList lines = SplitTextLines(DecodeSettingsFileBytes(data));
    if (!ApplySettingsLines(ASettings, lines, ErrorDesc, AWarnings)) {
        // A file of something else is not replaced by settings; an empty one holds nothing to lose.
        if (!lines.isEmpty())
            NoteFileNotRead(AFileName, ErrorDesc);
        return false;
    }
    // These are the lines as read, not rebuilt ones. A value with a replaced half surrogate
    // therefore differs from what PutSettingsToStringList gives, and that is how the settings
    // count as changed.
    ALines = lines;
    return true;
}

// Decodes UTF-8 by hand so that each bad byte stays visible as a lone surrogate.
// ApplySettingsLines then finds it in the value and can name the key in its warning.
QString DecodeSettingsFileBytes(const QByteArray &AData)
{
    if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF"))
        return DecodeTextFileBytes(AData);
    const QByteArrayView bytes = AData.startsWith("\xEF\xBB\xBF") ? QByteArrayView(AData).sliced(3) : AData;
    QString text;
    // The byte count is an upper limit: a character of one to three bytes or a bad byte gives one
    // UTF-16 unit, and one of four bytes gives two.
    text.reserve(bytes.size());
    const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        // A length still 0 after the tests below marks a byte that cannot start a character: 0x80
        // to 0xC1 and 0xF5 to 0xFF.
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        // The length is checked before the loop, so a character cut off at the end of the data is
        // not read past it.
        bool valid = length > 0 && i + length <= bytes.size();
        // Each following byte must have the form 10xxxxxx and adds six bits: 0xC3 0xA9 starts with
        // 3 and gives 3 * 64 + 0x29 = 0xE9.
        for (int k = 1; valid && k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (at(i + k) & 0x3F);
        }
        // Well-formed bytes can still carry a forbidden code. 0xE0 0x80 0xAF gives 0x2F, too small
        // for three bytes; 0xF4 0x90 0x80 0x80 gives 0x110000, past the end of Unicode; 0xED 0xA0
        // 0x80 gives the surrogate 0xD800, which would be confused with the mark of a bad byte.
        if (valid && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        // Only the lead byte is used up, so decoding resumes at the next one: 0xE9 0x41 gives
        // U+DCE9 and then "A". ASCII bytes are valid and do not get here, so the marks lie in
        // U+DC80 to U+DCFF.
        if (!valid) {
            // One lone low surrogate per byte that is not UTF-8: no valid UTF-8 ever gives one.
            text += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        i += length;
    }
    return text;
}

bool SameSettingsText(const QStringList &A, const QStringList &B)
{
    // std::equal below reads as many lines from B as A has, so the sizes must match first.
    if (A.size() != B.size())
        return false;
    // The header and the keys are names, compared like the reader takes them; the values hold local paths,
    // which differ by letter case on this file system (/data/Build is not /data/build).
    const auto sameLine = [](const QString &ALine, const QString &BLine) {
        const qsizetype eqA = ALine.indexOf(QLatin1Char('='));
        const qsizetype eqB = BLine.indexOf(QLatin1Char('='));
        // The header has no '=', so both positions are -1 and the whole lines are compared,
        // ignoring ASCII case.
        if (eqA < 1 || eqB < 1)
            return eqA == eqB && SameTextAscii(ALine, BLine);
        // "QXServer=a" equals "qxserver=a" but not "QXServer=A".
        return SameTextAscii(ALine.left(eqA), BLine.left(eqB)) && ALine.mid(eqA) == BLine.mid(eqB);
    };
    return std::equal(A.begin(), A.end(), B.begin(), sameLine);
}
