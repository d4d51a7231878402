#pragma once

#include "StrUtils.h"

#include <QByteArray>
#include <QString>

// Proxy passwords as the settings file stores them: a text of the protection alphabet, two characters per
// byte, so that the field fits the file's format. The bytes are sealed with AES-256-GCM under a key derived
// from a per-user key file and the machine's GUID, so a settings file copied to another user or machine reads
// back with empty proxy passwords. The FTP password is never stored.
//
// Sealed bytes: the format byte 1, the nonce, the cipher text and the tag. The plain text is a random filler,
// ";", the field-escaped password, ";" and another filler, so the length of the text says little about the
// password's.

// The sixteen entries of the protection alphabet: entry d holds the characters that may stand for the
// hexadecimal digit d. Every character appears once; all are ASCII letters or digits.
const THexAlphabet &ProtectionAlphabet();

// The protected text of a password; empty for an empty password, and when no key can be read or made.
QString ProtectPassword(const QString &Password);
// The same, with the reason when a password cannot be sealed (no usable key): false, Text empty.
bool TryProtectPassword(const QString &Password, QString &Text, QString &ErrorDesc);
// The password of a protected text; empty when the text is empty or does not open (damaged, another user's
// or another machine's). Never a message.
QString UnprotectPassword(const QString &Text);

// Both directions remember what they did for the life of the process, so that settings read and written
// again reproduce their protected texts and compare equal. The pool is emptied at exit (and by tests).
struct TPasswordPoolItem
{
    QString Pass;
    QString Encrypted;
};
void ClearPasswordPool();

// The per-user key (32 bytes) from its key file. The file is used only when it is a regular file of the
// user's own that no group or other user may access; it is opened without following a link and without
// waiting (a FIFO in its place is refused at once). With Create, a missing or damaged (wrong size) key file
// is made anew (mode 0600); when several programs do that at once, one key wins and all use it. A key file
// that breaks the rules is never used nor replaced: the operator decides what becomes of it. Empty when there
// is no usable key, and then ErrorDesc says why.
// Making the key waits at most KeyFileLockWaitMs for another program that holds the lock on the
// configuration folder; then it fails with that reason.
QByteArray GetPasswordKeyBytes(bool Create, QString &ErrorDesc);
inline constexpr int KeyFileLockWaitMs = 2000;
QByteArray GetPasswordKeyBytes(bool Create);
// Why the key file cannot be used, when it exists and breaks the rules above; empty when it is usable,
// missing or merely damaged (stored passwords then read as empty, as on another machine).
QString PasswordKeyFileRefusal();
// The same, and also why a damaged key file (not a key's size) opens nothing: what the operator is told when
// stored passwords cannot be read. Empty when the key file is usable or missing.
QString PasswordKeyFileProblem();
// The file of the per-user key, "ProxyPasswords.key" in the per-user configuration folder (AppFolder).
QString PasswordKeyFileName();

// The bytes of the machine GUID (registry value "MachineGuid" of HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Cryptography", 64-bit view): its hexadecimal digits in pairs; no GUID, no bytes.
QByteArray GetMachineGuidBytes();
