#pragma once

#include <QIODevice>
#include <QPointer>
#include <QUuid>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

// The COM stream interface, as far as the tool speaks it: reference counting, the stream methods in their
// slot order and their result codes. Picture data travels through it to the image decoder, the way the
// Windows imaging libraries take their data.
namespace com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009u);
inline constexpr HRESULT STG_E_REVERTED = HRESULT(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = HRESULT(0x80030103u);

inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

// Seek origins.
inline constexpr std::uint32_t STREAM_SEEK_SET = 0;
inline constexpr std::uint32_t STREAM_SEEK_CUR = 1;
inline constexpr std::uint32_t STREAM_SEEK_END = 2;

inline constexpr std::uint32_t STGTY_STREAM = 2;
inline constexpr std::uint32_t LOCK_WRITE = 1;
inline constexpr std::uint32_t STATFLAG_DEFAULT = 0;
inline constexpr std::uint32_t STATFLAG_NONAME = 1;

// What Stat reports about a stream.
struct STATSTG
{
    const char16_t *pwcsName = nullptr;
    std::uint32_t dwType = 0;
    std::uint64_t cbSize = 0;
    std::uint64_t mtime = 0;
    std::uint64_t ctime = 0;
    std::uint64_t atime = 0;
    std::uint32_t grfMode = 0;
    std::uint32_t grfLocksSupported = 0;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t grfStateBits = 0;
    std::uint32_t reserved = 0;
};

extern const QUuid IID_IUnknown;
extern const QUuid IID_ISequentialStream;
extern const QUuid IID_IStream;

class IUnknown
{
public:
    virtual HRESULT QueryInterface(const QUuid &riid, void **ppvObject) = 0;
    virtual std::uint32_t AddRef() = 0;
    // Frees the object with the last reference.
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class ISequentialStream : public IUnknown
{
public:
    virtual HRESULT Read(void *pv, std::uint32_t cb, std::uint32_t *pcbRead) = 0;
    virtual HRESULT Write(const void *pv, std::uint32_t cb, std::uint32_t *pcbWritten) = 0;
};

class IStream : public ISequentialStream
{
public:
    virtual HRESULT Seek(std::int64_t dlibMove, std::uint32_t dwOrigin, std::uint64_t *plibNewPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t libNewSize) = 0;
    virtual HRESULT CopyTo(IStream *stm, std::uint64_t cb, std::uint64_t *pcbRead,
                           std::uint64_t *pcbWritten) = 0;
    virtual HRESULT Commit(std::uint32_t grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) = 0;
    virtual HRESULT Stat(STATSTG *pstatstg, std::uint32_t grfStatFlag) = 0;
    virtual HRESULT Clone(IStream **ppstm) = 0;
};

// Holds one reference to an interface object.
template <class T>
class TComPtr
{
public:
    TComPtr() = default;
    // Takes a new reference: an object just created (no references yet) then lives as long as the holder.
    explicit TComPtr(T *p) : FPtr(p)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    TComPtr(const TComPtr &other) : TComPtr(other.FPtr) {}
    TComPtr(TComPtr &&other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    TComPtr &operator=(TComPtr other) noexcept
    {
        std::swap(FPtr, other.FPtr);
        return *this;
    }
    ~TComPtr() { Reset(); }

    void Reset()
    {
        if (T *p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    T *Get() const { return FPtr; }
    T *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T *FPtr = nullptr;
};

} // namespace com

// A COM stream over one of the tool's streams (any seekable QIODevice, open as needed), optionally owning
// it. No method lets an exception through: a stream that throws or fails gives the result code of the
// method. The object starts without references and frees itself at its last Release, so it is always made
// with new and handed to a com::TComPtr (or another holder of references) at once.
class TZRKStreamAdapter final : public com::IStream
{
public:
    TZRKStreamAdapter(QIODevice *AStream, bool AFreeStreamOnDestroy);

    QIODevice *Stream() const { return FStream.data(); }
    bool FreeStreamOnDestroy() const { return FFreeStreamOnDestroy; }
    void SetFreeStreamOnDestroy(bool AValue) { FFreeStreamOnDestroy = AValue; }

    com::HRESULT QueryInterface(const QUuid &riid, void **ppvObject) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // S_OK with the count read; S_FALSE when the stream fails.
    com::HRESULT Read(void *pv, std::uint32_t cb, std::uint32_t *pcbRead) override;
    // S_OK with the count written; STG_E_CANTSAVE when the stream fails.
    com::HRESULT Write(const void *pv, std::uint32_t cb, std::uint32_t *pcbWritten) override;
    // Origins 0 (set), 1 (current) and 2 (end); another origin gives STG_E_INVALIDFUNCTION. A position the
    // stream refuses (before its start, for example) gives STG_E_INVALIDPOINTER and keeps the position.
    com::HRESULT Seek(std::int64_t dlibMove, std::uint32_t dwOrigin, std::uint64_t *plibNewPosition) override;
    // S_OK when the stream then has the size asked for, E_FAIL otherwise (also for a stream that cannot
    // change its size), E_UNEXPECTED when the stream throws.
    com::HRESULT SetSize(std::uint64_t libNewSize) override;
    // Copies up to cb bytes from the current position into stm, in pieces of at most 1 MiB; stops early at
    // the end of this stream. The target's failure result ends it, as does E_FAIL when the target writes
    // less than it was given.
    com::HRESULT CopyTo(com::IStream *stm, std::uint64_t cb, std::uint64_t *pcbRead,
                        std::uint64_t *pcbWritten) override;
    com::HRESULT Commit(std::uint32_t grfCommitFlags) override;
    com::HRESULT Revert() override;
    com::HRESULT LockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) override;
    com::HRESULT UnlockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) override;
    // The type, the size and the locks offered; never a name.
    com::HRESULT Stat(com::STATSTG *pstatstg, std::uint32_t grfStatFlag) override;
    com::HRESULT Clone(com::IStream **ppstm) override;

private:
    ~TZRKStreamAdapter() override;

    QPointer<QIODevice> FStream;
    bool FFreeStreamOnDestroy;
    std::atomic<std::uint32_t> FRefCount{0};
};

// Sets the size of one of the tool's streams (the spilling stream, files and memory buffers); the position
// moves back to the new end when it lay beyond it. False for a stream whose size cannot be set.
bool SetStreamSize(QIODevice &AStream, qint64 ANewSize);

// The other way round: a read-only device over a COM stream, for readers that take a QIODevice (the image
// decoder). It holds a reference to the stream while it lives.
class TComStreamDevice final : public QIODevice
{
    Q_OBJECT
public:
    explicit TComStreamDevice(com::IStream *AStream, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    com::TComPtr<com::IStream> FStream;
};
