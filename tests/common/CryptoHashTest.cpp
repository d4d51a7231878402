/*
 * Checks four digest algorithms, first against published vectors and then by comparing incremental
 * hashing with the one-shot function. An object collects data through AddData, and Result returns
 * the digest and starts it over, so one object can hash several messages in a row. Moving an
 * object hands its partly hashed state to the new one.
 */
#include "CryptoHash.h"
#include "QtPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct DigestCase
{
    CryptoHash::Algorithm algorithm;
    const char *input;
    const char *hex;
};

void PrintTo(const DigestCase &c, std::ostream *os)
{
    // Indexed by the enumerator's value, so the order here has to follow that of
    // CryptoHash::Algorithm.
    static const char *const names[] = {"MD5", "SHA-1", "SHA-256", "SHA-512"};
    *os << names[c.algorithm] << " of \"" << c.input << '"';
}

class CryptoHashVectors : public ::testing::TestWithParam<DigestCase>
{
};

// Published test vectors (RFC 1321, FIPS 180-2).
TEST_P(CryptoHashVectors, GivesThePublishedDigest)
{
    const DigestCase &c = GetParam();
    const QByteArray digest = CryptoHash::Hash(QByteArray(c.input), c.algorithm);
    EXPECT_EQ(digest.toHex(), QByteArray(c.hex));
    EXPECT_EQ(digest.size(), CryptoHash::DigestSize(c.algorithm));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CryptoHashVectors,
    ::testing::Values(
        DigestCase{CryptoHash::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{CryptoHash::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{CryptoHash::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase{CryptoHash::Sha256, "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{
            CryptoHash::Sha512, "abc",
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce80e2a9ac94fa54ca49f"}));

TEST(CryptoHash, IncrementalEqualsOneShotAndRestartsAfterResult)
{
    // The fixed seed gives the same data and the same pieces on each run, so a failure can be
    // repeated.
    QRandomGenerator rng(3);
    QByteArray data(300000, Qt::Uninitialized);
    for (auto &b : data)
        b = static_cast<char>(rng.bounded(256));
    for (auto algorithm : {CryptoHash::Md5, CryptoHash::Sha1, CryptoHash::Sha256, CryptoHash::Sha512}) {
        CryptoHash hash(algorithm);
        ASSERT_TRUE(hash.IsValid());
        qsizetype pos = 0;
        while (pos < data.size()) {
            // Pieces are 0 to 69999 bytes long, so an empty one can occur and must be accepted
            // too. The minimum keeps the last piece inside the data.
            const qsizetype n = std::min<qsizetype>(rng.bounded(70000), data.size() - pos);
            ASSERT_TRUE(hash.AddData(data.constData() + pos, n));
            pos += n;
        }
        EXPECT_EQ(hash.Result(), CryptoHash::Hash(data, algorithm));
        // The object starts over after Result and after Reset.
        hash.AddData(QByteArrayView("abc"));
        EXPECT_EQ(hash.Result(), CryptoHash::Hash("abc", algorithm));
        // Reset has to drop this text; otherwise the next Result would not be the digest of empty
        // input.
        hash.AddData(QByteArrayView("junk"));
        hash.Reset();
        EXPECT_EQ(hash.Result(), CryptoHash::Hash("", algorithm));
    }
}

TEST(CryptoHash, MovedFromObjectFailsCleanly)
{
    CryptoHash a(CryptoHash::Sha256);
    a.AddData(QByteArrayView("ab"));
    CryptoHash b(std::move(a));
    b.AddData(QByteArrayView("c"));
    // "ab" was added before the move and "c" after it, so this digest is right only if the running
    // state moved along.
    EXPECT_EQ(b.Result(), CryptoHash::Hash("abc", CryptoHash::Sha256));
    EXPECT_FALSE(a.IsValid()); // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_FALSE(a.AddData(QByteArrayView("x")));
    EXPECT_TRUE(a.Result().isEmpty());
}

} // namespace
