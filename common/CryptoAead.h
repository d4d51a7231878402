#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The one door to OpenSSL for small secrets kept on disk: secure random bytes, HMAC-SHA-256, HKDF-SHA-256
// (RFC 5869) and AES-256-GCM. Every call answers false (or an empty array) when the library refuses; no
// call raises, and no input or key ever reaches an error text.
namespace CryptoAead {

inline constexpr int KeySize = 32;   // AES-256
inline constexpr int NonceSize = 12; // the GCM nonce size that needs no extra hashing
inline constexpr int TagSize = 16;

// Fills Out with Count bytes from the operating system's cryptographically secure source.
bool RandomBytes(int Count, QByteArray &Out);

// HMAC-SHA-256 of Data under Key (32 bytes); empty when the library fails.
QByteArray HmacSha256(QByteArrayView Key, QByteArrayView Data);

// HKDF-SHA-256: Length bytes of output keying material from the input keying material Ikm, an optional Salt
// and the context Info.
bool HkdfSha256(QByteArrayView Ikm, QByteArrayView Salt, QByteArrayView Info, int Length, QByteArray &Out);

// Seals Plain under Key (KeySize bytes) with a fresh random nonce. Out is nonce + cipher text + tag; Aad is
// authenticated but not stored.
bool Seal(QByteArrayView Key, QByteArrayView Aad, QByteArrayView Plain, QByteArray &Out);
// The reverse of Seal. False, with Plain emptied, when Sealed is too short, the key or Aad differ, or any
// byte of Sealed was changed.
bool Open(QByteArrayView Key, QByteArrayView Aad, QByteArrayView Sealed, QByteArray &Plain);

// Seal with a nonce given by the caller; for the published test vectors only (a nonce must never repeat
// under one key).
bool SealWithNonce(QByteArrayView Key, QByteArrayView Nonce, QByteArrayView Aad, QByteArrayView Plain,
                   QByteArray &Out);

} // namespace CryptoAead
