#include "ZRKStreamAdapter.h"

#include "LimitedSizeMemStream.h"

#include <QBuffer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace com;

namespace {

// A stream whose every operation throws, as a failing disk or a broken pipe would in a stream class that
// raises.
class TThrowingDevice : public QIODevice
{
public:
    // Unbuffered mode sends a read straight to readData, so the exception comes from the call
    // under test. The device is open for both directions, which keeps an open-mode check from
    // failing the call before an override can throw.
    TThrowingDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { throw std::runtime_error("size"); }
    bool seek(qint64) override { throw std::runtime_error("seek"); }

protected:
    qint64 readData(char *, qint64) override { throw std::runtime_error("read"); }
    qint64 writeData(const char *, qint64) override { throw std::runtime_error("write"); }
};

// A seekable stream that cannot change its size.
class TFixedDevice : public QIODevice
{
public:
    TFixedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return false; }
    // The size stays 10 whatever is written, since writeData reports success without storing
    // anything. A resize that trusted the write count would therefore wrongly claim to have
    // worked.
    qint64 size() const override { return 10; }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64 n) override { return n; }
};

// A copy target that takes only part of what it is given, or refuses.
class TShortTarget final : public IStream
{
public:
    explicit TShortTarget(HRESULT result, std::uint32_t keep) : FResult(result), FKeep(keep) {}
    HRESULT QueryInterface(const QUuid &, void **) override { return E_NOINTERFACE; }
    // Counting starts at zero and Release deletes nothing, so the object can live on the stack and
    // a test can read Refs after the copy to see that the calls were balanced.
    std::uint32_t AddRef() override { return ++Refs; }
    std::uint32_t Release() override { return --Refs; }
    HRESULT Read(void *, std::uint32_t, std::uint32_t *) override { return E_NOTIMPL; }
    HRESULT Write(const void *, std::uint32_t cb, std::uint32_t *written) override
    {
        *written = std::min(cb, FKeep);
        return FResult;
    }
    HRESULT Seek(std::int64_t, std::uint32_t, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG *, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream **) override { return E_NOTIMPL; }
    int Refs = 0;

private:
    HRESULT FResult;
    std::uint32_t FKeep;
};

// By default the adapter does not own the device, which suits the stack objects used here; such a
// device has to outlive the returned pointer. When the result is used as a temporary, the adapter
// goes at the end of that statement and the device stays usable.
TComPtr<TZRKStreamAdapter> Adapt(QIODevice *device, bool owned = false)
{
    return TComPtr<TZRKStreamAdapter>(new TZRKStreamAdapter(device, owned));
}

// The letters repeat every 26 bytes, and 1024 * 1024 % 26 is 22. A block of that size that is
// skipped or copied twice therefore shifts the letters after it and shows up in a comparison,
// which a constant fill would hide.
QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

} // namespace

TEST(ZRKStreamAdapter, SeekFromEachOrigin)
{
    struct TCase
    {
        std::int64_t Move;
        std::uint32_t Origin;
        HRESULT Result;
        qint64 PosAfter;
    };
    // The stream holds ten bytes and stands at 4 before every seek.
    const TCase cases[] = {
        {3, STREAM_SEEK_SET, S_OK, 3},
        {2, STREAM_SEEK_CUR, S_OK, 6},
        {-2, STREAM_SEEK_CUR, S_OK, 2},
        {0, STREAM_SEEK_END, S_OK, 10},
        {-3, STREAM_SEEK_END, S_OK, 7},
        {-5, STREAM_SEEK_SET, STG_E_INVALIDPOINTER, 4},
        {-11, STREAM_SEEK_END, STG_E_INVALIDPOINTER, 4},
        {5, STREAM_SEEK_END, STG_E_INVALIDPOINTER, 4},
        {INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDPOINTER, 4},
        {0, 3, STG_E_INVALIDFUNCTION, 4},
        {1, 0xFFFFFFFF, STG_E_INVALIDFUNCTION, 4},
    };
    // The buffer and adapter are made anew for each case, so a seek starts at 4 whatever the case
    // before did. From there 2 by STREAM_SEEK_CUR gives 6, and -3 by STREAM_SEEK_END gives 10 - 3
    // = 7. INT64_MAX added to 4 does not fit in 64 bits, so it has to be refused and not wrap to a
    // negative position.
    for (const TCase &c : cases) {
        QByteArray data("0123456789");
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        buffer.seek(4);
        const auto adapter = Adapt(&buffer);
        // The marker value shows that a refused seek leaves the caller's variable alone, where a
        // stored zero could pass for a real position.
        std::uint64_t newPos = 0xDEAD;
        EXPECT_EQ(adapter->Seek(c.Move, c.Origin, &newPos), c.Result) << c.Move << " from " << c.Origin;
        EXPECT_EQ(buffer.pos(), c.PosAfter) << c.Move << " from " << c.Origin;
        EXPECT_EQ(newPos, c.Result == S_OK ? std::uint64_t(c.PosAfter) : 0xDEADu) << c.Move;
        // A null result pointer is allowed: the caller may move without asking where it ended up.
        EXPECT_EQ(adapter->Seek(0, STREAM_SEEK_CUR, nullptr), S_OK);
    }
}

TEST(ZRKStreamAdapter, SeekTakesTheWholeOffsetBeyondFourGiB)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const auto adapter = Adapt(&file);
    // This is 4294967301; an offset cut to 32 bits would land at 5. The file is empty, but QFile
    // allows a position past its end. The second move, -4294967300 from here, needs the full
    // signed range as well and ends at 1.
    const std::int64_t far = (std::int64_t(1) << 32) + 5;
    std::uint64_t newPos = 0;
    ASSERT_EQ(adapter->Seek(far, STREAM_SEEK_SET, &newPos), S_OK);
    EXPECT_EQ(newPos, std::uint64_t(far));
    ASSERT_EQ(adapter->Seek(-far + 1, STREAM_SEEK_CUR, &newPos), S_OK);
    EXPECT_EQ(newPos, 1u);
}

TEST(ZRKStreamAdapter, ReadAndWriteReportTheirCounts)
{
    QByteArray data("0123456789");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    const auto adapter = Adapt(&buffer);
    char out[16] = {};
    std::uint32_t count = 99;
    EXPECT_EQ(adapter->Read(nullptr, 4, &count), STG_E_INVALIDPOINTER);
    // The rejected call must not touch the count, which is why it was preset to 99 and not to
    // zero.
    EXPECT_EQ(count, 99u);
    ASSERT_EQ(adapter->Read(out, 4, &count), S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(QByteArray(out, 4), QByteArray("0123"));
    // Six bytes are left of the sixteen asked for, and the short read is still S_OK. With a null
    // count the caller simply does not learn the number.
    ASSERT_EQ(adapter->Read(out, 16, nullptr), S_OK);
    EXPECT_EQ(adapter->Read(out, 16, &count), S_OK) << "the end of the stream is not an error";
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(adapter->Write(nullptr, 2, &count), STG_E_INVALIDPOINTER);
    ASSERT_EQ(adapter->Seek(2, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(adapter->Write("AB", 2, &count), S_OK);
    EXPECT_EQ(count, 2u);
    // Writing in the middle replaces bytes and keeps the length; the later write at the end makes
    // the data one byte longer.
    EXPECT_EQ(data, QByteArray("01AB456789"));
    ASSERT_EQ(adapter->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(adapter->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(data, QByteArray("01AB456789!"));

    QBuffer readOnly(&data);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_EQ(Adapt(&readOnly)->Write("x", 1, &count), STG_E_CANTSAVE);
}

TEST(ZRKStreamAdapter, SetSizeReportsWhetherTheSizeWasReached)
{
    QByteArray data("0123456789");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    // Position 8 lies beyond the coming size of 4, so the shrink has to pull it back to the new
    // end.
    buffer.seek(8);
    const auto adapter = Adapt(&buffer);
    ASSERT_EQ(adapter->SetSize(4), S_OK);
    EXPECT_EQ(data, QByteArray("0123"));
    EXPECT_EQ(buffer.pos(), 4) << "the position follows the new end";
    ASSERT_EQ(adapter->SetSize(6), S_OK);
    // The length is given because the added bytes are zeros: without it the literal would be read
    // as "0123" and the comparison would fail.
    EXPECT_EQ(data, QByteArray("0123\0\0", 6));

    QTemporaryDir dir;
    // The size set next, 150, is above the 100 passed here, so the resize has to take the stream
    // through its move to a file and still report success.
    TLimitedSizeMemStream spilling(100, dir.filePath("spill"), 8, ".tmp");
    ASSERT_EQ(Adapt(&spilling)->SetSize(150), S_OK);
    EXPECT_EQ(spilling.size(), 150);
    EXPECT_FALSE(spilling.TempFileName().isEmpty()) << "the spilling stream moved to its file";

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(Adapt(&file)->SetSize(1000), S_OK);
    EXPECT_EQ(file.size(), 1000);

    TFixedDevice fixed;
    // Success is judged by the size reached: 20 cannot be had from a device fixed at 10, while
    // asking for 10 needs no change and succeeds.
    EXPECT_EQ(Adapt(&fixed)->SetSize(20), E_FAIL);
    EXPECT_EQ(Adapt(&fixed)->SetSize(10), S_OK) << "already that size";
    QBuffer readOnly(&data);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    // Shrinking needs write access too. The data holds six bytes from the earlier resize and must
    // still hold six afterwards.
    EXPECT_EQ(Adapt(&readOnly)->SetSize(2), E_FAIL);
    EXPECT_EQ(data.size(), 6);
}

TEST(ZRKStreamAdapter, CopyToCopiesWhatThereIs)
{
    // Copied is the smaller of Cb and what lies between StartPos and the end of the source: with
    // 100 bytes, start 30 and Cb 50 it is 50, and with start 100 it is 0. Running out of source is
    // a success, so a caller has to look at the counts. UINT64_MAX works as a request for
    // everything, though it does not fit in the signed qint64 that Qt uses.
    struct TCase
    {
        int SourceSize;
        qint64 StartPos;
        std::uint64_t Cb;
        std::uint64_t Copied;
    };
    const TCase cases[] = {
        {100, 0, 1000, 100},                                       // more than the source holds
        {100, 30, 50, 50},                                         // a part from the middle
        {100, 100, 10, 0},                                         // at the end
        {100, 0, 0, 0},                                            // nothing asked
        {3 * 1024 * 1024 + 7, 0, UINT64_MAX, 3 * 1024 * 1024 + 7}, // several buffers
        {3 * 1024 * 1024, 1, 1024 * 1024 + 1, 1024 * 1024 + 1},    // one buffer and a byte
    };
    for (const TCase &c : cases) {
        QByteArray source = Pattern(c.SourceSize);
        QBuffer from(&source);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        from.seek(c.StartPos);
        QByteArray target;
        QBuffer to(&target);
        ASSERT_TRUE(to.open(QIODevice::WriteOnly));
        const auto targetAdapter = Adapt(&to);
        // Both counts start at 1, so the cases that copy nothing prove that a zero is really
        // stored.
        std::uint64_t read = 1, written = 1;
        EXPECT_EQ(Adapt(&from)->CopyTo(targetAdapter.Get(), c.Cb, &read, &written), S_OK) << c.Cb;
        EXPECT_EQ(read, c.Copied) << c.Cb;
        EXPECT_EQ(written, c.Copied) << c.Cb;
        EXPECT_EQ(target, source.mid(c.StartPos, qsizetype(c.Copied))) << c.Cb;
        // For the last case this is 1 + 1048577 = 1048578. A copy that filled a whole buffer for
        // the final byte would leave the source further on, and the next reader would miss data.
        EXPECT_EQ(from.pos(), c.StartPos + qint64(c.Copied)) << "reads no further than asked";
    }
}

TEST(ZRKStreamAdapter, CopyToStopsAtTheTargetsFailure)
{
    QByteArray source = Pattern(100);
    QBuffer from(&source);
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    const auto adapter = Adapt(&from);
    std::uint64_t read = 0, written = 0;

    TShortTarget refusing(STG_E_CANTSAVE, 0);
    // The target's own error code comes back unchanged. The source has already been read by then,
    // so the counts differ: 50 read, none written.
    EXPECT_EQ(adapter->CopyTo(&refusing, 50, &read, &written), STG_E_CANTSAVE);
    EXPECT_EQ(read, 50u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(refusing.Refs, 0) << "the reference held during the copy is given back";

    // The refused copy used up 50 bytes of the source, so it is set back to the start before the
    // next attempt.
    from.seek(0);
    TShortTarget shortWriter(S_OK, 20);
    // S_OK from the target is not enough: 20 of 50 bytes taken means lost data, so the copy fails
    // and reports the 20.
    EXPECT_EQ(adapter->CopyTo(&shortWriter, 50, &read, &written), E_FAIL);
    EXPECT_EQ(read, 50u);
    EXPECT_EQ(written, 20u);

    EXPECT_EQ(adapter->CopyTo(nullptr, 50, &read, &written), E_UNEXPECTED);
    // The counts held 50 and 20 from the copy before; a missing target must reset them, or the
    // caller would take old numbers for new ones.
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(written, 0u);
}

TEST(ZRKStreamAdapter, FixedResultsAndStat)
{
    QByteArray data = Pattern(1234);
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const auto adapter = Adapt(&buffer);
    EXPECT_EQ(adapter->Commit(0), S_OK);
    EXPECT_EQ(adapter->Revert(), STG_E_REVERTED);
    EXPECT_EQ(adapter->LockRegion(0, 10, LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(adapter->UnlockRegion(0, 10, LOCK_WRITE), STG_E_INVALIDFUNCTION);
    // The pointer starts out non-null so that the check after the call proves Clone cleared it. A
    // caller that ignores the result then cannot use or release a stream it was not given.
    IStream *clone = adapter.Get();
    EXPECT_EQ(adapter->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);

    STATSTG stat;
    // Odd values are put in first, because Stat has to clear the fields it does not fill in;
    // otherwise the caller would read leftovers of its own memory as stream times and modes.
    stat.mtime = 77;
    stat.grfMode = 5;
    for (std::uint32_t flag : {STATFLAG_DEFAULT, STATFLAG_NONAME}) {
        ASSERT_EQ(adapter->Stat(&stat, flag), S_OK);
        EXPECT_EQ(stat.pwcsName, nullptr);
        EXPECT_EQ(stat.dwType, STGTY_STREAM);
        EXPECT_EQ(stat.cbSize, 1234u);
        EXPECT_EQ(stat.grfLocksSupported, LOCK_WRITE);
        EXPECT_EQ(stat.mtime, 0u) << "everything else is cleared";
        EXPECT_EQ(stat.grfMode, 0u);
    }
    // A null structure is accepted as a request for nothing.
    EXPECT_EQ(adapter->Stat(nullptr, STATFLAG_DEFAULT), S_OK);
}

// An exception must not cross the COM interface, so each call has to turn it into a result code.
// The codes differ by method: Read gives S_FALSE, Write a storage error, SetSize, CopyTo and Stat
// E_UNEXPECTED. Commit succeeds even here, which shows that it does not depend on the device.
TEST(ZRKStreamAdapter, AThrowingStreamGivesEachMethodsFailureResult)
{
    TThrowingDevice device;
    const auto adapter = Adapt(&device);
    QByteArray data("abc");
    QBuffer target(&data);
    target.open(QIODevice::ReadWrite);
    const auto targetAdapter = Adapt(&target);
    char buffer[8];
    std::uint32_t count = 7;
    std::uint64_t pos = 7, read = 7, written = 7;
    STATSTG stat;

    // Calls are kept as lambdas over the shared variables and run in table order, so the checks
    // after the loop see what all of them together left behind.
    struct TCall
    {
        const char *Name;
        std::function<HRESULT()> Call;
        HRESULT Result;
    };
    const TCall calls[] = {
        {"Read", [&] { return adapter->Read(buffer, 8, &count); }, S_FALSE},
        {"Write", [&] { return adapter->Write("x", 1, &count); }, STG_E_CANTSAVE},
        {"Seek", [&] { return adapter->Seek(1, STREAM_SEEK_SET, &pos); }, STG_E_INVALIDPOINTER},
        {"Seek end", [&] { return adapter->Seek(0, STREAM_SEEK_END, &pos); }, STG_E_INVALIDPOINTER},
        {"SetSize", [&] { return adapter->SetSize(5); }, E_UNEXPECTED},
        {"CopyTo", [&] { return adapter->CopyTo(targetAdapter.Get(), 5, &read, &written); }, E_UNEXPECTED},
        {"Stat", [&] { return adapter->Stat(&stat, STATFLAG_DEFAULT); }, E_UNEXPECTED},
        {"Commit", [&] { return adapter->Commit(0); }, S_OK},
    };
    for (const TCall &call : calls)
        EXPECT_EQ(call.Call(), call.Result) << call.Name;
    EXPECT_EQ(count, 7u) << "no count is stored for a failed call";
    EXPECT_EQ(pos, 7u);
    // CopyTo differs from Read and Write here: it sets its counts to zero even when it fails, so
    // the 7 put in beforehand is gone.
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(data, QByteArray("abc"));
}

TEST(ZRKStreamAdapter, ReferencesDecideWhenItAndAnOwnedStreamGo)
{
    // QPointer turns null when its object is destroyed, so the test can watch the moment of
    // deletion without touching freed memory.
    QPointer<QBuffer> owned = new QBuffer;
    owned->open(QIODevice::ReadWrite);
    auto *adapter = new TZRKStreamAdapter(owned, true);
    EXPECT_TRUE(adapter->FreeStreamOnDestroy());
    EXPECT_EQ(adapter->AddRef(), 1u);
    void *iface = nullptr;
    ASSERT_EQ(adapter->QueryInterface(IID_IStream, &iface), S_OK);
    EXPECT_EQ(iface, static_cast<IStream *>(adapter));
    ASSERT_EQ(adapter->QueryInterface(IID_IUnknown, &iface), S_OK);
    ASSERT_EQ(adapter->QueryInterface(IID_ISequentialStream, &iface), S_OK);
    EXPECT_EQ(adapter->QueryInterface(QUuid::createUuid(), &iface), E_NOINTERFACE);
    EXPECT_EQ(iface, nullptr);
    EXPECT_EQ(adapter->QueryInterface(IID_IStream, nullptr), E_POINTER);
    // A new adapter has no references. AddRef makes one and the three successful QueryInterface
    // calls add one each, four in all; the two failed ones add none. The releases therefore count
    // 3, 2, 1, 0, and the buffer must survive until the last.
    EXPECT_EQ(adapter->Release(), 3u);
    EXPECT_EQ(adapter->Release(), 2u);
    EXPECT_EQ(adapter->Release(), 1u);
    EXPECT_FALSE(owned.isNull());
    EXPECT_EQ(adapter->Release(), 0u);
    EXPECT_TRUE(owned.isNull()) << "the last reference frees an owned stream";

    QBuffer kept;
    kept.open(QIODevice::ReadWrite);
    Adapt(&kept);
    EXPECT_TRUE(kept.isOpen()) << "a stream that is not owned stays";

    // A stream that its Qt parent freed first leaves the adapter failing, not crashing.
    auto *parent = new QObject;
    auto *child = new QBuffer(parent);
    child->open(QIODevice::ReadWrite);
    // The adapter owns a buffer that the parent deletes first. It has to notice this, both to fail
    // the read below and to avoid a second delete when its last reference goes.
    const auto orphan = Adapt(child, true);
    delete parent;
    char c;
    EXPECT_EQ(orphan->Read(&c, 1, nullptr), S_FALSE);
    EXPECT_EQ(orphan->Stream(), nullptr);
}

TEST(ZRKStreamAdapter, DeviceOverAStreamReadsItFromTheStart)
{
    QByteArray data = Pattern(300000);
    auto *buffer = new QBuffer(&data);
    buffer->open(QIODevice::ReadOnly);
    buffer->seek(100);
    // The temporary pointer is gone after this statement, so the device must hold its own
    // reference; without it the adapter and the buffer it owns would be freed before the first
    // read. The buffer stands at 100 on purpose: reading all 300000 bytes shows that the device
    // goes back to the start.
    TComStreamDevice device(TComPtr<IStream>(new TZRKStreamAdapter(buffer, true)).Get());
    ASSERT_TRUE(device.isOpen());
    EXPECT_EQ(device.size(), 300000);
    EXPECT_EQ(device.readAll(), data);
    ASSERT_TRUE(device.seek(299990));
    // Only ten bytes remain after 299990, so asking for 100 gives those ten.
    EXPECT_EQ(device.read(100), data.right(10));
    EXPECT_FALSE(device.seek(-1));
    EXPECT_EQ(device.write("x", 1), -1);
}
