/*
 * Bridges Qt devices and COM streams in both directions. TZRKStreamAdapter answers the stream
 * interface by working on a QIODevice and turns exceptions and failed device calls into result
 * codes; TComStreamDevice lets Qt readers pull data out of a COM stream. The adapter keeps no
 * position of its own: Read, Write, Seek and CopyTo move the one position of the wrapped device,
 * so mixed calls affect each other. SetStreamSize does the resizing for the adapter, choosing the
 * way by the device's class.
 */
#include "ZRKStreamAdapter.h"

#include "LimitedSizeMemStream.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace com {

const QUuid IID_IUnknown(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
const QUuid IID_ISequentialStream(0x0c733a30, 0x2a1c, 0x11ce, 0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3a);
const QUuid IID_IStream(0x0000000c, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

} // namespace com

using namespace com;

namespace {

// Ceiling for CopyTo's buffer; it also keeps each piece within the 32-bit count that Write takes.
constexpr std::uint64_t kCopyBufferSize = 1024 * 1024;
// CopyTo works through a large request in slices of this size: 5 GiB (5368709120) becomes
// 2147483647, 2147483647 and 1073741826 bytes.
constexpr std::uint64_t kCopySliceSize = 0x7FFFFFFF;

// A failing QIODevice call counts as a throwing stream: one error path for both.
class EStreamFailure : public std::runtime_error
{
public:
    EStreamFailure() : std::runtime_error("stream failure") {}
};

// The QPointer turns null when the device is destroyed elsewhere, so an adapter that outlives its
// device ends here instead of using a dangling pointer. It throws, so call it inside the method's
// try block.
QIODevice &Checked(const QPointer<QIODevice> &stream)
{
    if (!stream || !stream->isOpen())
        throw EStreamFailure();
    return *stream;
}

} // namespace

bool SetStreamSize(QIODevice &AStream, qint64 ANewSize)
{
    if (ANewSize < 0)
        return false;
    // The spilling stream's own answer is final; the position correction below is not applied to
    // it.
    if (auto *spilling = qobject_cast<TLimitedSizeMemStream *>(&AStream))
        return spilling->SetSize(ANewSize);
    bool resized = false;
    if (auto *file = qobject_cast<QFileDevice *>(&AStream)) {
        resized = file->resize(ANewSize);
    } else if (auto *buffer = qobject_cast<QBuffer *>(&AStream)) {
        // The resize below changes the byte array directly, past the device's open mode, so
        // writability has to be checked here.
        if (!buffer->isWritable())
            return false;
        buffer->buffer().resize(ANewSize, '\0');
        resized = true;
    }
    // Shrinking from 100 to 50 bytes with the position at 80 moves it to 50; growing leaves it
    // alone.
    if (resized && AStream.pos() > ANewSize)
        AStream.seek(ANewSize);
    return resized;
}

TZRKStreamAdapter::TZRKStreamAdapter(QIODevice *AStream, bool AFreeStreamOnDestroy)
    : FStream(AStream), FFreeStreamOnDestroy(AFreeStreamOnDestroy)
{
}

TZRKStreamAdapter::~TZRKStreamAdapter()
{
    // If the owned device has already been destroyed, the pointer is null and the delete does
    // nothing.
    if (FFreeStreamOnDestroy)
        delete FStream.data();
}

HRESULT TZRKStreamAdapter::QueryInterface(const QUuid &riid, void **ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    // The interfaces form a single inheritance chain, so one IStream pointer serves all three
    // identifiers.
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *ppvObject = static_cast<IStream *>(this);
        // The pointer handed out counts as a reference, which the caller gives back with Release.
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t TZRKStreamAdapter::AddRef()
{
    return ++FRefCount;
}

std::uint32_t TZRKStreamAdapter::Release()
{
    // The count is kept in a local because the object, and FRefCount with it, is gone after the
    // delete.
    const std::uint32_t count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

HRESULT TZRKStreamAdapter::Read(void *pv, std::uint32_t cb, std::uint32_t *pcbRead)
{
    if (!pv)
        return STG_E_INVALIDPOINTER;
    try {
        const qint64 count = Checked(FStream).read(static_cast<char *>(pv), cb);
        if (count < 0)
            throw EStreamFailure();
        if (pcbRead)
            *pcbRead = std::uint32_t(count);
        // A short read is a success too, and at the end of the data the count is simply 0.
        return S_OK;
    } catch (...) {
        return S_FALSE;
    }
}

HRESULT TZRKStreamAdapter::Write(const void *pv, std::uint32_t cb, std::uint32_t *pcbWritten)
{
    if (!pv)
        return STG_E_INVALIDPOINTER;
    try {
        const qint64 count = Checked(FStream).write(static_cast<const char *>(pv), cb);
        if (count < 0)
            throw EStreamFailure();
        if (pcbWritten)
            *pcbWritten = std::uint32_t(count);
        return S_OK;
    } catch (...) {
        return STG_E_CANTSAVE;
    }
}

HRESULT TZRKStreamAdapter::Seek(std::int64_t dlibMove, std::uint32_t dwOrigin, std::uint64_t *plibNewPosition)
{
    // Tested before the device is touched, so a bad origin gives this code even when the device is
    // closed.
    if (dwOrigin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    try {
        QIODevice &stream = Checked(FStream);
        // The whole 64-bit offset counts: taking only its low half would land a seek past 2 GiB somewhere
        // else in the stream without a word.
        qint64 base = 0;
        if (dwOrigin == STREAM_SEEK_CUR)
            base = stream.pos();
        else if (dwOrigin == STREAM_SEEK_END)
            base = stream.size();
        qint64 target = 0;
        // The order matters: seek only sees a sum that fits and is not negative. With 100 bytes
        // and origin end, a move of -30 goes to 70, while -130 gives -30 and is refused before the
        // position changes.
        if (__builtin_add_overflow(base, dlibMove, &target) || target < 0 || !stream.seek(target))
            throw EStreamFailure();
        if (plibNewPosition)
            *plibNewPosition = std::uint64_t(stream.pos());
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

HRESULT TZRKStreamAdapter::SetSize(std::uint64_t libNewSize)
{
    try {
        QIODevice &stream = Checked(FStream);
        // A larger value would turn negative in the cast to qint64.
        if (libNewSize > std::uint64_t(std::numeric_limits<qint64>::max()))
            return E_FAIL;
        SetStreamSize(stream, qint64(libNewSize));
        // The size reached decides, not the helper's answer: a device that cannot be resized but
        // already has this size gives S_OK.
        return std::uint64_t(stream.size()) == libNewSize ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TZRKStreamAdapter::CopyTo(IStream *stm, std::uint64_t cb, std::uint64_t *pcbRead,
                                  std::uint64_t *pcbWritten)
{
    std::uint64_t totalRead = 0;
    std::uint64_t totalWritten = 0;
    HRESULT result = S_OK;
    try {
        // Holds a reference during the copy. An adapter passed in without any reference is
        // therefore freed when this block ends.
        const TComPtr<IStream> target(stm);
        if (!target)
            throw EStreamFailure();
        QIODevice &stream = Checked(FStream);
        const std::uint64_t bufferSize = std::min(cb, kCopyBufferSize);
        // At least one byte, so a request for 0 bytes still has a valid buffer; the loop is then
        // skipped.
        const auto buffer = std::make_unique<char[]>(std::max<std::uint64_t>(bufferSize, 1));
        bool done = false;
        while (cb > 0 && !done) {
            std::uint64_t slice = std::min(cb, kCopySliceSize);
            while (slice > 0) {
                const qint64 numRead = stream.read(buffer.get(), qint64(std::min(bufferSize, slice)));
                if (numRead < 0)
                    throw EStreamFailure();
                // The end of the source is no error: the result stays S_OK and the totals show how
                // much there was.
                if (numRead == 0) {
                    done = true;
                    break;
                }
                totalRead += std::uint64_t(numRead);
                // Starts at 0 so that a target which fails without reporting a count adds nothing
                // to the total.
                std::uint32_t numWritten = 0;
                const HRESULT written = target->Write(buffer.get(), std::uint32_t(numRead), &numWritten);
                totalWritten += numWritten;
                if (!Succeeded(written)) {
                    result = written;
                    done = true;
                    break;
                }
                // If 1000 bytes were read and 600 accepted, the totals say 1000 and 600, and this
                // stream stays positioned after the 1000.
                if (numWritten != std::uint32_t(numRead)) {
                    result = E_FAIL;
                    done = true;
                    break;
                }
                slice -= std::uint64_t(numRead);
                cb -= std::uint64_t(numRead);
            }
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    // Set outside the try block, so a copy that breaks off midway still reports what it moved.
    if (pcbRead)
        *pcbRead = totalRead;
    if (pcbWritten)
        *pcbWritten = totalWritten;
    return result;
}

HRESULT TZRKStreamAdapter::Commit(std::uint32_t)
{
    return S_OK;
}

HRESULT TZRKStreamAdapter::Revert()
{
    return STG_E_REVERTED;
}

HRESULT TZRKStreamAdapter::LockRegion(std::uint64_t, std::uint64_t, std::uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TZRKStreamAdapter::UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TZRKStreamAdapter::Stat(STATSTG *pstatstg, std::uint32_t)
{
    if (!pstatstg)
        return S_OK;
    try {
        // Asked before the structure is reset, so a failing device leaves the caller's structure
        // untouched.
        const qint64 size = Checked(FStream).size();
        *pstatstg = STATSTG{};
        pstatstg->dwType = STGTY_STREAM;
        pstatstg->cbSize = std::uint64_t(std::max<qint64>(0, size));
        pstatstg->grfLocksSupported = LOCK_WRITE;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TZRKStreamAdapter::Clone(IStream **ppstm)
{
    if (ppstm)
        *ppstm = nullptr;
    return E_NOTIMPL;
}

TComStreamDevice::TComStreamDevice(IStream *AStream, QObject *parent) : QIODevice(parent), FStream(AStream)
{
    // The device opens only if the stream can be rewound; otherwise it stays closed, which callers
    // can see with isOpen(). Unbuffered keeps QIODevice from reading ahead of the stream.
    if (FStream && Succeeded(FStream->Seek(0, STREAM_SEEK_SET, nullptr)))
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TComStreamDevice::size() const
{
    STATSTG stat;
    if (!FStream || !Succeeded(FStream->Stat(&stat, STATFLAG_NONAME)))
        return 0;
    return qint64(std::min<std::uint64_t>(stat.cbSize, std::numeric_limits<qint64>::max()));
}

bool TComStreamDevice::seek(qint64 pos)
{
    // The COM stream moves first; if it refuses, QIODevice's own position stays as it was.
    if (!FStream || pos < 0 || !Succeeded(FStream->Seek(pos, STREAM_SEEK_SET, nullptr)))
        return false;
    return QIODevice::seek(pos);
}

qint64 TComStreamDevice::readData(char *data, qint64 maxSize)
{
    if (!FStream)
        return -1;
    qint64 total = 0;
    while (total < maxSize) {
        // Read takes a 32-bit count, so large requests go in chunks of 1 GiB: 2.5 GiB takes three
        // calls.
        const auto chunk = std::uint32_t(std::min<qint64>(maxSize - total, 0x40000000));
        std::uint32_t count = 0;
        // Compared with S_OK because S_FALSE, the adapter's code for a failed read, passes
        // Succeeded(). Bytes already fetched are still delivered; -1 is returned only when there
        // are none.
        if (FStream->Read(data + total, chunk, &count) != S_OK)
            return total > 0 ? total : -1;
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

qint64 TComStreamDevice::writeData(const char *, qint64)
{
    return -1;
}
