/*
 * Exercises the growable byte buffer that zip data is built in: padding, growth in steps, reading
 * with a cursor, removal at either end, and copying to and from Qt devices. Appending moves Count,
 * reading moves ReadPos, and the tests check that a refused read leaves ReadPos where it was.
 * Every test builds its own buffers, so their order does not matter. Misuse is checked by the
 * exact text of the thrown exception, which makes those messages part of the contract.
 */
#include "zip/ZipBuffers.h"

#include <QBuffer>

#include <functional>

#include <gtest/gtest.h>

namespace {
// Runs f and returns the text of the TZipException it throws. An empty result means that nothing
// was thrown, so comparing with a real message also fails when the call wrongly succeeds. Other
// exception types pass through.
std::string Raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TZipException &e) {
        return e.what();
    }
    return {};
}
} // namespace

TEST(ZipBuffers, PaddingPKCS7AndPlainPadding)
{
    // PKCS7 padding adds a whole block when the data is already aligned, so 32 gains 16 bytes and
    // 47 gains 1. Plain padding adds nothing to aligned data, so 32 and 0 stay as they are while
    // 33 gains 15.
    struct Case
    {
        int bytes;
        int pkcs7Count;
        int plainCount;
    } cases[] = {{32, 16, 0}, {33, 15, 15}, {0, 16, 0}, {47, 1, 1}};
    for (const Case &c : cases) {
        TBufferBytes b(0, 64);
        b.AppendPad(c.bytes, 0xAA);
        b.AppendPaddingPKCS7(0, 16);
        ASSERT_EQ(b.Count, c.bytes + c.pkcs7Count) << c.bytes;
        // Each padding byte holds the padding length: after 33 data bytes, the bytes at 33 to 47
        // all hold 15.
        for (int i = c.bytes; i < b.Count; ++i)
            EXPECT_EQ(*b.GetPByte(i), c.pkcs7Count);
        TBufferBytes p(0, 64);
        p.AppendPad(c.bytes, 0xAA);
        p.AppendPadding(0, 16, 0);
        EXPECT_EQ(p.Count, c.bytes + c.plainCount) << c.bytes;
    }
}

TEST(ZipBuffers, GrowthOvershootsToTheNextWholeStep)
{
    TBufferBytes b(0, 1048576);
    b.RequiredMinSize(1048576);
    // A request for exactly one step ends up at two steps, so growth goes past the request instead
    // of stopping at it.
    EXPECT_EQ(b.SizeX(), 2097152);
    // A negative starting size counts as zero; the first append of 4 bytes then allocates one step
    // of 10.
    TBufferBytes n(-5, 10);
    EXPECT_EQ(n.SizeX(), 0);
    n.AppendDWord(0x01020304);
    EXPECT_EQ(n.SizeX(), 10);
    EXPECT_EQ(n.ToByteArray(), QByteArray::fromHex("04030201"));
}

TEST(ZipBuffers, ReadingStopsAtTheEndWithoutMovingTheCursor)
{
    TBufferBytes b(16, 16);
    b.AppendWord(0x1234);
    b.AppendInt64(-2);
    uint16_t w;
    ASSERT_TRUE(b.ReadWord(w));
    EXPECT_EQ(w, 0x1234);
    int64_t v;
    ASSERT_TRUE(b.ReadInt64(v));
    EXPECT_EQ(v, -2);
    // The 2 + 8 bytes written have all been read, so even one more byte is refused and ReadPos
    // stays at 10.
    EXPECT_EQ(b.ReadGetDataPointer(1), nullptr);
    EXPECT_EQ(b.ReadPos, 10);
    // A read of zero bytes succeeds even at the end and with a null target, while a negative
    // length is refused.
    EXPECT_TRUE(b.Read(nullptr, 0));
    uint32_t d;
    EXPECT_FALSE(b.ReadDWord(d));
    EXPECT_FALSE(b.Read(&d, -1));
    QByteArray bytes;
    EXPECT_TRUE(b.ReadBytes(bytes, 0));
    b.SetReadPos(8);
    EXPECT_FALSE(b.ReadBytes(bytes, 4));
}

TEST(ZipBuffers, PointerReadersAdvanceByTheirWidthOrGiveNil)
{
    using TReader = std::function<bool(TBufferCustom &, const uint8_t *&)>;
    const struct
    {
        const char *name;
        TReader read;
        int width;
    } readers[] = {
        {"ReadPByte", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPByte(p); }, 1},
        {"ReadPWord", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPWord(p); }, 2},
        {"ReadPDWord", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPDWord(p); }, 4},
        {"ReadPInt32", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPInt32(p); }, 4},
        {"ReadPInt64", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPInt64(p); }, 8},
        {"ReadPBytes", [](TBufferCustom &b, const uint8_t *&p) { return b.ReadPBytes(p, 3); }, 3},
    };
    for (const auto &r : readers) {
        TBufferBytes b(16, 16);
        b.AppendPad(9, 0);
        for (int i = 0; i < 9; ++i)
            *b.GetPByte(i) = uint8_t(i);
        // Starting at 1 shows that the pointer follows the cursor, and it leaves 8 of the 9 bytes,
        // just enough for the widest reader.
        b.SetReadPos(1);
        const uint8_t *p = nullptr;
        ASSERT_TRUE(r.read(b, p)) << r.name;
        EXPECT_EQ(p, b.GetPByte(1)) << r.name;
        EXPECT_EQ(b.ReadPos, 1 + r.width) << r.name;
        // Too few bytes left: nil and the cursor stays.
        b.SetReadPos(9 - r.width + 1);
        // The cursor is placed one byte too far: for width 8 it stands at 2 with 7 bytes left.
        EXPECT_FALSE(r.read(b, p)) << r.name;
        EXPECT_EQ(p, nullptr) << r.name;
        EXPECT_EQ(b.ReadPos, 9 - r.width + 1) << r.name;
    }
}

TEST(ZipBuffers, MisuseRaisesFixedMessages)
{
    TBufferBytes b(8, 8);
    b.AppendPad(4, 1);
    TBufferBytes other(8, 8);
    EXPECT_EQ(Raised([&] { b.RemoveFirst(5); }), "RemoveFirst - ACount > Count");
    EXPECT_EQ(Raised([&] { b.RemoveLast(5); }), "RemoveLast - ACount > Count");
    EXPECT_EQ(Raised([&] { b.AppendPaddingPKCS7(-1, 16); }), "AppendPaddingPKCS7 - AOffset < 0");
    EXPECT_EQ(Raised([&] { b.AppendPaddingPKCS7(5, 16); }), "AppendPaddingPKCS7 - Count < AOffset");
    EXPECT_EQ(Raised([&] { b.AppendPadding(5, 16, 0); }), "AppendPadding - Count < AOffset");
    EXPECT_EQ(Raised([&] { other.AddBufferData(b, -1, 1); }), "AddBufferData - AOffset < 0");
    EXPECT_EQ(Raised([&] { other.AddBufferData(b, 2, 3); }), "AddBufferData - AOffset + ACount > ABuf.Count");
    // Count is set by hand beyond the allocated size to reach the consistency checks. It goes back
    // to 4 below so that the stream calls get as far as their own messages.
    b.Count = 100;
    EXPECT_EQ(Raised([&] { other.AddBufferData(b, 0, 1); }), "AddBufferData - ABuf.Count > ABuf.Size");
    EXPECT_EQ(Raised([&] { b.RemoveFirst(1); }), "RemoveFirst - Count > Size");
    b.Count = 4;
    QBuffer dev;
    dev.open(QIODevice::WriteOnly);
    EXPECT_EQ(Raised([&] { b.SaveToStream(&dev, 2, 3); }), "SaveToStream - AOffset + ACount > Count");
    EXPECT_EQ(Raised([&] { b.SaveToStream(&dev, -1, 1); }), "SaveToStream - AOffset < 0");
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(Raised([&] { b.SaveToStream(&readOnly, 0, 4); }), "Stream write error");
}

TEST(ZipBuffers, RemoveFirstKeepsTheRestAndStreamsRoundTrip)
{
    TBufferBytes b(4, 4);
    b.Append("abcdef", 6);
    b.RemoveFirst(2);
    EXPECT_EQ(b.ToByteArray(), QByteArray("cdef"));
    b.RemoveFirst(4);
    EXPECT_EQ(b.Count, 0);
    QByteArray src = "0123456789";
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(b.AppendFromStream(&in, 4), 4);
    // Only 6 of the 10 bytes are left, and a short read returns the number obtained instead of
    // failing.
    EXPECT_EQ(b.AppendFromStream(&in, 100), 6);
    QByteArray dst;
    QBuffer out(&dst);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(b.FlushToStream(&out));
    EXPECT_EQ(dst, src);
    EXPECT_EQ(b.Count, 0);
    b.AddBufferData(b, 0, 0);
    b.Append("xy", 2);
    // Source and target are the same buffer, so the copy has to survive its storage moving if the
    // buffer grows meanwhile.
    b.AddBufferData(b, 0, 2);
    EXPECT_EQ(b.ToByteArray(), QByteArray("xyxy"));
}
