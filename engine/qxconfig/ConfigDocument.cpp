/*
 * Reads the configuration document in layers: raw lines, then entries joined from continued lines,
 * then the known values with the signature check. One read position is passed by reference through
 * these layers and moves forward only, which also lets the parser note where the signed bytes end.
 * ParseQXConfig() can succeed on an unsigned or wrongly signed document, so its callers must look
 * at Status as well. GetQXVerifyKey() does so and builds a key only from a document with status 2.
 */
#include "qxconfig/ConfigDocument.h"

#include "EscapeUtils.h"
#include "qxconfig/KeyText.h"
#include "qxconfig/QXVerify.h"

#include <exception>

namespace {

bool IsBlank(char C)
{
    // Without the cast, a signed char would make bytes from 128 up negative, and trimming would
    // eat UTF-8 text at the ends of a value.
    return static_cast<unsigned char>(C) <= 32;
}

// Without the bytes of value 32 or less at both ends.
QByteArray TrimBytes(const QByteArray &S)
{
    qsizetype begin = 0;
    qsizetype end = S.size();
    while (begin < end && IsBlank(S.at(begin)))
        ++begin;
    while (end > begin && IsBlank(S.at(end - 1)))
        --end;
    return S.mid(begin, end - begin);
}

QByteArray UpperAscii(const QByteArray &S)
{
    QByteArray out = S;
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool SameTextAscii(const QByteArray &A, const char *B)
{
    return UpperAscii(A) == UpperAscii(QByteArray(B));
}

// Modulus and exponent as hexadecimal digits joined by exactly one ";" that is neither first nor last.
bool SplitRegPublicKey(const QByteArray &AValue, QByteArray &AModulus, QByteArray &AExponent)
{
    // "C5;10001" splits into "C5" and "10001"; "C5;", ";10001" and "A;B;C" are refused. The
    // outputs are written only on success.
    if (AValue.count(';') != 1 || AValue.startsWith(';') || AValue.endsWith(';'))
        return false;
    for (const char c : AValue) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex && c != ';')
            return false;
    }
    const qsizetype sep = AValue.indexOf(';');
    AModulus = AValue.left(sep);
    AExponent = AValue.mid(sep + 1);
    return true;
}

} // namespace

// Each successful call moves P forward, even over an empty line, so loops over it end. In "A\r\nB"
// the first call returns "A" and moves P from 0 to 3. A zero byte is not stepped over: P stays
// there and further calls return false.
bool ReadConfigLine(const QByteArray &Text, qsizetype &P, QByteArray &Line)
{
    Line.clear();
    if (P < 0 || P >= Text.size() || Text.at(P) == '\0')
        return false;
    qsizetype end = P;
    while (end < Text.size() && Text.at(end) != '\r' && Text.at(end) != '\n' && Text.at(end) != '\0')
        ++end;
    Line = Text.mid(P, end - P);
    P = end;
    if (P < Text.size() && Text.at(P) == '\r')
        ++P;
    if (P < Text.size() && Text.at(P) == '\n')
        ++P;
    return true;
}

bool ReadConfigPair(const QByteArray &Text, qsizetype &P, QByteArray &Key, QByteArray &Value)
{
    Key.clear();
    Value.clear();
    QByteArray line;
    while (ReadConfigLine(Text, P, line)) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || eq == line.size() - 1)
            continue;
        Key = UpperAscii(line.left(eq));
        Value = TrimBytes(line.mid(eq + 1));
        // The lines "K=ab~", " cd~" and "ef" give "abcdef". A continuation line is not examined
        // for "=", so even one that looks like an entry joins the value. An empty line ends the
        // value, and if the text ends first, what was gathered so far is returned as the entry.
        if (Value.endsWith('~')) {
            Value.chop(1);
            QByteArray next;
            while (ReadConfigLine(Text, P, next)) {
                next = TrimBytes(next);
                if (next.endsWith('~')) {
                    next.chop(1);
                    Value += next;
                    continue;
                }
                Value += next;
                break;
            }
        }
        return true;
    }
    return false;
}

bool ParseQXConfig(const QByteArray &Text, const QByteArray &PemKey, TQXConfigValues &Values, quint8 &Status)
{
    Values = TQXConfigValues();
    Status = 0;
    if (Text.size() > QXConfigMaxSize)
        return false;
    qsizetype p = 0;
    QByteArray line;
    // The header may differ in the case of its letters, but is not trimmed: an extra blank makes
    // the document fail.
    if (!ReadConfigLine(Text, p, line) || !SameTextAscii(line, QXConfigHeader))
        return false;

    // The signed part runs through the line end of the last entry read before the SIGNATURE entry.
    qsizetype signedEnd = p;
    QByteArray key;
    QByteArray value;
    while (ReadConfigPair(Text, p, key, value)) {
        if (key == "SIGNATURE") {
            // "SIGNATURE= " arrives here with an empty value and ends the reading with status 0.
            // "SIGNATURE=" without the blank does not arrive at all, since ReadConfigPair() skips
            // it.
            if (!value.isEmpty()) {
                // A value that fails its check suffix verifies as an empty signature.
                QByteArray signature = value;
                if (!CheckAndRemoveCrcSuffix(signature))
                    signature.clear();
                Status = VerifyDataWithPemKey(Text.left(signedEnd), signature, PemKey) ? 2 : 1;
            }
            // Entries after the signature are not covered by it, so they must not reach Values.
            break;
        }
        // A repeated key overwrites the earlier value. Unknown keys are ignored, but their bytes
        // still count as signed.
        if (key == "QXSERVERURL")
            Values.QXServerURL = value;
        else if (key == "RAURL")
            Values.RAURL = value;
        else if (key == "COMPANYX")
            Values.CompanyX = value;
        else if (key == "COMPANYLOGOX")
            Values.CompanyLogoX = value;
        else if (key == "REGPUBLICKEY") {
            QByteArray modulus;
            QByteArray exponent;
            if (SplitRegPublicKey(value, modulus, exponent)) {
                Values.RegPublicKeyModulus = modulus;
                Values.RegPublicKeyExponent = exponent;
            }
        }
        // Here p is past the entry and its continuation lines. A header of 31 bytes plus LF puts
        // signedEnd at 32, and "RAURL=x" plus LF moves it to 40. The SIGNATURE entry leaves the
        // loop before this line, so its own bytes stay out.
        signedEnd = p;
    }
    return !Values.QXServerURL.isEmpty();
}

bool ParseQXConfig(const QByteArray &Text, TQXConfigValues &Values, quint8 &Status)
{
    QByteArray pem;
    QString error;
    // The reason for a failed load is dropped; the caller sees only that a non-empty signature
    // gets status 1.
    LoadQXTrustAnchor(pem, error);
    return ParseQXConfig(Text, pem, Values, Status);
}

bool GetQXVerifyKey(const QByteArray &Text, const QByteArray &PemKey, TQXConfig &Config)
{
    Config = TQXConfig();
    try {
        TQXConfigValues values;
        quint8 status = 0;
        if (!ParseQXConfig(Text, PemKey, values, status) || status != 2)
            return false;
        BuildSshRsaKeyText(values.RegPublicKeyModulus, values.RegPublicKeyExponent,
                           Config.VerifyQXSignatureKeyData);
        return true;
    } catch (const std::exception &) {
        // An exception such as a failed allocation may leave the key text half built, so it is
        // cleared before reporting failure.
        Config = TQXConfig();
        return false;
    }
}

bool GetQXVerifyKey(const QByteArray &Text, TQXConfig &Config)
{
    QByteArray pem;
    QString error;
    LoadQXTrustAnchor(pem, error);
    return GetQXVerifyKey(Text, pem, Config);
}
