#pragma once

#include <QByteArray>

// Hexadecimal digits (either case) to bytes, high digit first; an odd count gets a leading "0". An empty
// text gives empty data and true; any other character gives false.
bool HexToBytes(const QByteArray &Hex, QByteArray &Data);

// The OpenSSH key line "ssh-rsa <Base64 of the RFC 4253 blob>" of an RSA public key given as hexadecimal
// modulus and exponent. The numbers are written as the digits give them (a zero byte is put in front when the
// top bit is set; an empty number has length 0). KeyText stays empty when either text does not convert.
void BuildSshRsaKeyText(const QByteArray &Modulus, const QByteArray &Exponent, QByteArray &KeyText);
