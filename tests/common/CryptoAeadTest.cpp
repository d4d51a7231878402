/*
 * Checks key derivation, message authentication and authenticated encryption against published
 * vectors, and then against a second implementation run in Python. Sealed data is one byte array:
 * a 12-byte nonce, the ciphertext, which is as long as the plain text, and a 16-byte tag. Sealing
 * and opening must be given the same 32-byte key and the same context bytes. Tests that need
 * repeatable output pass the nonce themselves, while the others let Seal choose it.
 */
#include "CryptoAead.h"
#include "QtPrinters.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *Text)
{
    return QByteArray::fromHex(Text);
}

// RFC 4231, test case 2.
TEST(CryptoAead, HmacSha256GivesThePublishedValue)
{
    // The key comes first and the message second; HMAC gives another value if they are swapped.
    EXPECT_EQ(CryptoAead::HmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

// One HKDF vector. The byte strings are held as hex text, and length is the number of output bytes
// wanted, so okm has twice as many hex digits: 42 bytes make 84 digits.
struct HkdfCase
{
    const char *name;
    const char *ikm;
    const char *salt;
    const char *info;
    int length;
    const char *okm;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HkdfCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const HkdfCase &c, std::ostream *os)
{
    *os << c.name;
}

class CryptoAeadHkdf : public ::testing::TestWithParam<HkdfCase>
{
};

TEST_P(CryptoAeadHkdf, GivesThePublishedKey)
{
    const HkdfCase &c = GetParam();
    QByteArray okm;
    ASSERT_TRUE(CryptoAead::HkdfSha256(Hex(c.ikm), Hex(c.salt), Hex(c.info), c.length, okm));
    EXPECT_EQ(okm.toHex(), QByteArray(c.okm));
}

// RFC 5869, test cases 1 and 3 (the second without salt and info).
INSTANTIATE_TEST_SUITE_P(
    Rfc5869, CryptoAeadHkdf,
    ::testing::Values(
        HkdfCase{"WithSaltAndInfo", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
                 "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
                 "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfCase{"WithoutSaltAndInfo", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
                 "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"}),
    [](const ::testing::TestParamInfo<HkdfCase> &info) { return std::string(info.param.name); });

TEST(CryptoAead, HkdfRefusesLengthsOutsideItsRange)
{
    // Starts out non-empty so that the check below proves a refused call clears the output.
    QByteArray okm("x");
    EXPECT_FALSE(CryptoAead::HkdfSha256("key", "", "", 0, okm));
    EXPECT_TRUE(okm.isEmpty());
    // HKDF numbers its blocks with one byte, so SHA-256 can give at most 255 * 32 = 8160 bytes.
    // This asks for 8161.
    EXPECT_FALSE(CryptoAead::HkdfSha256("key", "", "", 255 * 32 + 1, okm));
}

// Test cases 13, 14 and 16 (AES-256) of the GCM paper by McGrew and Viega.
TEST(CryptoAead, SealGivesThePublishedCipherTextAndTag)
{
    const QByteArray zeroKey(32, '\0');
    const QByteArray zeroNonce(12, '\0');
    QByteArray out;
    ASSERT_TRUE(CryptoAead::SealWithNonce(zeroKey, zeroNonce, {}, {}, out));
    // With no plain text the output is 12 + 0 + 16 bytes, so what follows the nonce is the tag
    // alone.
    EXPECT_EQ(out.mid(12).toHex(), QByteArray("530f8afbc74536b9a963b4f1c4cb738b"));

    ASSERT_TRUE(CryptoAead::SealWithNonce(zeroKey, zeroNonce, {}, QByteArray(16, '\0'), out));
    EXPECT_EQ(out.mid(12).toHex(),
              QByteArray("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"));

    const QByteArray key = Hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = Hex("cafebabefacedbaddecaf888");
    // 60 bytes, so the last AES block is only partly filled (3 * 16 + 12). Together with the 20
    // bytes of context this covers lengths that are not a multiple of 16.
    const QByteArray plain =
        Hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532f"
            "cf0e2449a6b525b16aedf5aa0de657ba637b39");
    const QByteArray aad = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    ASSERT_TRUE(CryptoAead::SealWithNonce(key, nonce, aad, plain, out));
    // The nonce travels in front of the ciphertext, which is why Open below needs no nonce
    // argument.
    EXPECT_EQ(out.left(12), nonce);
    EXPECT_EQ(out.mid(12).toHex(),
              QByteArray("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48"
                         "590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
                         "76fc6ece0f4e1768cddf8853bb2d551b"));
    QByteArray opened;
    ASSERT_TRUE(CryptoAead::Open(key, aad, out, opened));
    EXPECT_EQ(opened, plain);
}

TEST(CryptoAead, OpenRefusesEveryChangedByteAnotherKeyAndAnotherContext)
{
    QByteArray key;
    ASSERT_TRUE(CryptoAead::RandomBytes(32, key));
    QByteArray sealed;
    ASSERT_TRUE(CryptoAead::Seal(key, "ctx", "the plain text", sealed));
    QByteArray plain("left over");
    // The sealed text is 12 + 14 + 16 = 42 bytes, so the loop flips one bit in turn in each byte
    // of the nonce, the ciphertext and the tag.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray damaged = sealed;
        damaged[i] = char(damaged[i] ^ 0x01);
        EXPECT_FALSE(CryptoAead::Open(key, "ctx", damaged, plain)) << "byte " << i;
        // A refused Open must also empty the output, so no old or unverified text stays in it. The
        // first pass proves this with "left over".
        EXPECT_TRUE(plain.isEmpty());
    }
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x80);
    EXPECT_FALSE(CryptoAead::Open(otherKey, "ctx", sealed, plain));
    EXPECT_FALSE(CryptoAead::Open(key, "other", sealed, plain));
    // 27 bytes is one less than a nonce and a tag need (12 + 16), so there cannot be a complete
    // message.
    EXPECT_FALSE(CryptoAead::Open(key, "ctx", sealed.left(27), plain));
    // 16 bytes would be a valid AES-128 key, but only the 32-byte size is accepted here.
    EXPECT_FALSE(CryptoAead::Open(key.left(16), "ctx", sealed, plain));
    ASSERT_TRUE(CryptoAead::Open(key, "ctx", sealed, plain));
    EXPECT_EQ(plain, QByteArray("the plain text"));
}

TEST(CryptoAead, SealUsesAFreshNonceEachTime)
{
    const QByteArray key(32, 'k');
    QByteArray a;
    QByteArray b;
    ASSERT_TRUE(CryptoAead::Seal(key, {}, "same", a));
    ASSERT_TRUE(CryptoAead::Seal(key, {}, "same", b));
    EXPECT_EQ(a.size(), 12 + 4 + 16);
    // GCM loses its protection when a nonce repeats under one key, so two calls with equal input
    // must still differ here.
    EXPECT_NE(a.left(12), b.left(12));
    EXPECT_NE(a, b);
}

// Python's cryptography package opens what we seal, and we open what it seals.
TEST(CryptoAead, PythonCryptographyAgreesBothWays)
{
    QByteArray key;
    ASSERT_TRUE(CryptoAead::RandomBytes(32, key));
    QByteArray ours;
    ASSERT_TRUE(CryptoAead::Seal(key, "aad", "sealed by us", ours));
    QProcess py;
    // The keys and messages are passed as hex arguments. AESGCM expects the tag after the
    // ciphertext, so the script only has to split off the first 12 bytes, and it prints its own
    // result in the same layout.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys\n"
                             "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                             "k=bytes.fromhex(sys.argv[1]); s=bytes.fromhex(sys.argv[2]); g=AESGCM(k)\n"
                             "assert g.decrypt(s[:12], s[12:], b'aad') == b'sealed by us'\n"
                             "n=bytes(range(12))\n"
                             "print((n+g.encrypt(n, b'sealed by python', b'aad')).hex())\n"),
              QString::fromLatin1(key.toHex()), QString::fromLatin1(ours.toHex())});
    // This is also false when the interpreter cannot be started, so a machine without it fails the
    // test instead of skipping it.
    ASSERT_TRUE(py.waitForFinished(60000));
    // A failed import or assert in the script ends in a non-zero exit code, and its traceback is
    // shown.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QByteArray theirs = QByteArray::fromHex(py.readAllStandardOutput().trimmed());
    QByteArray plain;
    ASSERT_TRUE(CryptoAead::Open(key, "aad", theirs, plain));
    EXPECT_EQ(plain, QByteArray("sealed by python"));
}

} // namespace
