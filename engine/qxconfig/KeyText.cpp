/*
 * Turns hexadecimal text into bytes and packs an RSA exponent and modulus into an SSH key line.
 * HexToBytes decodes both numbers first; the Put helpers then append length-prefixed, big-endian
 * fields to one blob, which is Base64-encoded as a whole.
 */
#include "qxconfig/KeyText.h"

namespace {

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

void PutUInt32(QByteArray &Out, quint32 Value)
{
    Out.append(static_cast<char>((Value >> 24) & 0xFF));
    Out.append(static_cast<char>((Value >> 16) & 0xFF));
    Out.append(static_cast<char>((Value >> 8) & 0xFF));
    Out.append(static_cast<char>(Value & 0xFF));
}

void PutString(QByteArray &Out, const QByteArray &Bytes)
{
    PutUInt32(Out, static_cast<quint32>(Bytes.size()));
    Out.append(Bytes);
}

void PutMPInt(QByteArray &Out, const QByteArray &Bytes)
{
    // An SSH mpint is signed, so a first byte of 0x80 or more needs a zero before it to stay
    // positive: C1 goes out as length 2, then 00 C1.
    if (!Bytes.isEmpty() && (static_cast<unsigned char>(Bytes.at(0)) & 0x80))
        PutString(Out, QByteArray(1, '\0') + Bytes);
    else
        PutString(Out, Bytes);
}

} // namespace

bool HexToBytes(const QByteArray &Hex, QByteArray &Data)
{
    Data.clear();
    // The padding keeps digits.at(i + 1) in range below; "ABC" becomes "0ABC" and gives 0A BC.
    const QByteArray digits = (Hex.size() % 2) ? QByteArray("0") + Hex : Hex;
    QByteArray out;
    out.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits.at(i));
        const int low = HexDigit(digits.at(i + 1));
        if (high < 0 || low < 0)
            return false;
        out.append(static_cast<char>(high * 16 + low));
    }
    Data = out;
    return true;
}

void BuildSshRsaKeyText(const QByteArray &Modulus, const QByteArray &Exponent, QByteArray &KeyText)
{
    KeyText.clear();
    QByteArray n;
    QByteArray e;
    if (!HexToBytes(Modulus, n) || !HexToBytes(Exponent, e))
        return;
    QByteArray blob;
    PutString(blob, "ssh-rsa");
    // The blob holds the exponent before the modulus, the reverse of the parameter order.
    PutMPInt(blob, e);
    PutMPInt(blob, n);
    KeyText = QByteArray("ssh-rsa ") + blob.toBase64();
}
