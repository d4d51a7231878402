#include "SettingsPasswords.h"

#include "AppPaths.h"
#include "CryptoAead.h"
#include "EscapeUtils.h"
#include "FileUtils.h"
#include "StrUtils.h"
#include "registry/Registry64.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char KeyFileName[] = "ProxyPasswords.key";
constexpr int KeyFileSize = CryptoAead::KeySize;
constexpr char SealFormat = 1;
// Names what the derived key is for, so that the per-user key can never open anything else.
constexpr char KeyContext[] = "ZADovuDaruzavArorare/settings-proxy-password/1";

const char kCantSealText[] = "The proxy password cannot be sealed";

std::mutex PoolMutex;

std::vector<TPasswordPoolItem> &Pool()
{
    static std::vector<TPasswordPoolItem> pool;
    return pool;
}

// What the key file is found to be.
enum class TKeyFile
{
    Usable,
    Missing,
    Damaged, // the user's own private regular file, but not a key: replaced when a key is needed
    Refused, // breaks the rules: never used, never replaced
};

const char kKeyNotUsedText[] = "The key file %1 of the stored proxy passwords is not used: %2.";
const char kKeyFixText[] = " Make it a file of your own that only you may read (chmod 600), or remove it; "
                           "proxy passwords saved with it can then no longer be read.";
const char kKeyOtherUserText[] = "it belongs to another user";
const char kKeyOpenToOthersText[] = "other users may access it (mode %1)";
const char kKeyMissingText[] = "The key file %1 of the stored proxy passwords does not exist.";
const char kKeyDamagedText[] =
    "The key file %1 of the stored proxy passwords is damaged: it holds %2 bytes, a key is %3 bytes.";
const char kKeyCantMakeText[] = "The key file %1 of the stored proxy passwords cannot be made: %2";
const char kKeyLockedText[] = "The key file %1 of the stored proxy passwords cannot be made: another program "
                              "keeps the configuration folder %2 locked. Try again when it has finished.";

TKeyFile ReadKeyFile(const QString &FileName, QByteArray &Key, QString &ErrorDesc)
{
    Key.clear();
    ErrorDesc.clear();
    TReadableFile file;
    TReadRefusal refusal = TReadRefusal::None;
    QString reason;
    // No size limit here: a file of the wrong size is a damaged key, judged below.
    if (!OpenFileForReading(FileName, -1, false, file, refusal, reason)) {
        if (refusal == TReadRefusal::Missing) {
            ErrorDesc = QString::fromLatin1(kKeyMissingText).arg(DoubleQuoted(FileName));
            return TKeyFile::Missing;
        }
        ErrorDesc = QString::fromLatin1(kKeyNotUsedText).arg(DoubleQuoted(FileName), reason) +
                    QString::fromLatin1(kKeyFixText);
        return TKeyFile::Refused;
    }
    if (file.OwnerUid() != uint32_t(::geteuid()))
        reason = QString::fromLatin1(kKeyOtherUserText);
    else if ((file.Mode() & 077) != 0)
        reason = QString::fromLatin1(kKeyOpenToOthersText).arg(file.Mode(), 4, 8, QLatin1Char('0'));
    if (!reason.isEmpty()) {
        ErrorDesc = QString::fromLatin1(kKeyNotUsedText).arg(DoubleQuoted(FileName), reason) +
                    QString::fromLatin1(kKeyFixText);
        return TKeyFile::Refused;
    }
    QByteArray data;
    if (file.Size() != KeyFileSize || !file.ReadAll(data, reason) || data.size() != KeyFileSize) {
        ErrorDesc = QString::fromLatin1(kKeyDamagedText)
                        .arg(DoubleQuoted(FileName))
                        .arg(file.Size())
                        .arg(KeyFileSize);
        return TKeyFile::Damaged;
    }
    Key = data;
    return TKeyFile::Usable;
}

bool WriteAll(int Fd, const QByteArray &Data)
{
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.constData() + done, size_t(Data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

struct TFd
{
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Makes the key file, or replaces a damaged one, so that every program of the user ends up with the same
// key: the programs take turns through a lock on the configuration folder, and each looks again under the
// lock, so only the first one to find the file missing or damaged makes a key and the others read it. The
// key is written completely to a private temporary file first and then put in place in one step, so no
// reader ever sees half a key; a missing file is made by a rename that fails rather than replace a file
// that appeared meanwhile.
bool CreateKeyFile(const QString &FileName, QByteArray &Key, QString &ErrorDesc)
{
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath();
    const auto cantMake = [&](int AError) {
        ErrorDesc =
            QString::fromLatin1(kKeyCantMakeText).arg(DoubleQuoted(FileName), SystemErrorText(AError));
        return false;
    };
    if (!QDir().mkpath(folder))
        return cantMake(QFileInfo(folder).exists() ? ENOTDIR : EACCES);
    TFd lock{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (lock.Fd < 0)
        return cantMake(errno);
    // Saving runs on the window's thread: a program that keeps the lock costs a bounded wait, then the save
    // fails with the reason instead of the window freezing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(KeyFileLockWaitMs);
    while (::flock(lock.Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return cantMake(errno);
        if (std::chrono::steady_clock::now() >= deadline) {
            ErrorDesc = QString::fromLatin1(kKeyLockedText).arg(DoubleQuoted(FileName), DoubleQuoted(folder));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const TKeyFile found = ReadKeyFile(FileName, Key, ErrorDesc);
    if (found == TKeyFile::Usable || found == TKeyFile::Refused)
        return found == TKeyFile::Usable;
    ErrorDesc.clear();
    QByteArray key;
    if (!CryptoAead::RandomBytes(KeyFileSize, key))
        return cantMake(EIO);
    QByteArray temp =
        QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return cantMake(errno);
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key) && ::fsync(fd) == 0;
    int error = written ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    const QByteArray target = QFile::encodeName(FileName);
    bool placed = false;
    if (written) {
        if (found == TKeyFile::Missing) {
            error = RenameNoReplace(QFile::decodeName(temp), FileName);
            placed = error == 0;
        } else {
            placed = ::rename(temp.constData(), target.constData()) == 0;
            error = placed ? 0 : errno;
        }
    }
    // Once placed, the temporary name is gone.
    if (!placed)
        ::unlink(temp.constData());
    if (!placed) {
        // A program that does not take the lock may have made a key meanwhile: that one is used.
        if (error == EEXIST && ReadKeyFile(FileName, Key, ErrorDesc) == TKeyFile::Usable)
            return true;
        Key.clear();
        return cantMake(error);
    }
    ::fsync(lock.Fd);
    Key = key;
    return true;
}

bool DeriveKey(bool Create, QByteArray &Key, QString &ErrorDesc)
{
    const QByteArray fileKey = GetPasswordKeyBytes(Create, ErrorDesc);
    if (fileKey.isEmpty())
        return false;
    return CryptoAead::HkdfSha256(fileKey, GetMachineGuidBytes(), QByteArray(KeyContext), CryptoAead::KeySize,
                                  Key);
}

QString RandomFiller()
{
    return RandomString(15, 45).replace(QLatin1Char(';'), QLatin1Char('^'));
}

QString Seal(const QString &Password, QString &ErrorDesc)
{
    QByteArray key;
    if (!DeriveKey(true, key, ErrorDesc))
        return QString();
    const QString text =
        RandomFiller() + QLatin1Char(';') + EscapeSpecialChars(Password) + QLatin1Char(';') + RandomFiller();
    const QByteArray aad(1, SealFormat);
    QByteArray sealed;
    if (!CryptoAead::Seal(key, aad, text.toUtf8(), sealed)) {
        ErrorDesc = QString::fromLatin1(kCantSealText);
        return QString();
    }
    return BytesToAlphabetHex(aad + sealed, ProtectionAlphabet());
}

QString Open(const QString &Text)
{
    QByteArray bytes;
    if (!AlphabetHexToBytes(Text, ProtectionAlphabet(), bytes) || bytes.isEmpty() ||
        bytes.at(0) != SealFormat)
        return QString();
    QByteArray key;
    QString ignored;
    if (!DeriveKey(false, key, ignored))
        return QString();
    QByteArray plain;
    if (!CryptoAead::Open(key, bytes.left(1), QByteArrayView(bytes).sliced(1), plain))
        return QString();
    const QString text = QString::fromUtf8(plain);
    const qsizetype first = text.indexOf(QLatin1Char(';'));
    if (first < 0)
        return QString();
    const qsizetype second = text.indexOf(QLatin1Char(';'), first + 1);
    if (second < 0 || second == first + 1)
        return QString();
    return UnescapeSpecialCharsBuf(text.constData() + first + 1, second - first - 1);
}

} // namespace

const THexAlphabet &ProtectionAlphabet()
{
    static const THexAlphabet alphabet = {
        QStringLiteral("MW8X"), QStringLiteral("4nB7"), QStringLiteral("19it"), QStringLiteral("AkHU"),
        QStringLiteral("JLSj"), QStringLiteral("YNED"), QStringLiteral("ZQo5"), QStringLiteral("bORg"),
        QStringLiteral("w2mP"), QStringLiteral("qaC6"), QStringLiteral("hpTr"), QStringLiteral("IG3F"),
        QStringLiteral("xe0u"), QStringLiteral("cVly"), QStringLiteral("sdz"),  QStringLiteral("vKf")};
    return alphabet;
}

bool TryProtectPassword(const QString &Password, QString &Text, QString &ErrorDesc)
{
    Text.clear();
    ErrorDesc.clear();
    if (Password.isEmpty())
        return true;
    {
        std::lock_guard lock(PoolMutex);
        for (const TPasswordPoolItem &item : Pool()) {
            if (item.Pass == Password) {
                Text = item.Encrypted;
                return true;
            }
        }
    }
    Text = Seal(Password, ErrorDesc);
    if (Text.isEmpty())
        return false;
    std::lock_guard lock(PoolMutex);
    Pool().push_back({Password, Text});
    return true;
}

QString ProtectPassword(const QString &Password)
{
    QString text;
    QString ignored;
    TryProtectPassword(Password, text, ignored);
    return text;
}

QString UnprotectPassword(const QString &Text)
{
    if (Text.isEmpty())
        return QString();
    {
        std::lock_guard lock(PoolMutex);
        for (const TPasswordPoolItem &item : Pool()) {
            if (item.Encrypted == Text)
                return item.Pass;
        }
    }
    const QString result = Open(Text);
    if (result.isEmpty())
        return result;
    std::lock_guard lock(PoolMutex);
    for (const TPasswordPoolItem &item : Pool()) {
        if (item.Pass == result)
            return result;
    }
    Pool().push_back({result, Text});
    return result;
}

void ClearPasswordPool()
{
    std::lock_guard lock(PoolMutex);
    Pool().clear();
}

QString PasswordKeyFileName()
{
    return AppFolder() + QLatin1String(KeyFileName);
}

QByteArray GetPasswordKeyBytes(bool Create, QString &ErrorDesc)
{
    // The threads of one program take turns here; programs take turns through the lock in CreateKeyFile.
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    const QString fileName = PasswordKeyFileName();
    QByteArray key;
    const TKeyFile found = ReadKeyFile(fileName, key, ErrorDesc);
    if (found == TKeyFile::Usable)
        return key;
    if (found != TKeyFile::Refused && Create && CreateKeyFile(fileName, key, ErrorDesc))
        return key;
    return QByteArray();
}

QByteArray GetPasswordKeyBytes(bool Create)
{
    QString ignored;
    return GetPasswordKeyBytes(Create, ignored);
}

QString PasswordKeyFileRefusal()
{
    QByteArray key;
    QString reason;
    return ReadKeyFile(PasswordKeyFileName(), key, reason) == TKeyFile::Refused ? reason : QString();
}

QString PasswordKeyFileProblem()
{
    QByteArray key;
    QString reason;
    const TKeyFile found = ReadKeyFile(PasswordKeyFileName(), key, reason);
    return found == TKeyFile::Refused || found == TKeyFile::Damaged ? reason : QString();
}

QByteArray GetMachineGuidBytes()
{
    QString guid;
    try {
        TRegistry64 registry(true);
        registry.SetRootKey(regstore::HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Cryptography"))) {
            if (!registry.CheckAndGetStr(QStringLiteral("MachineGuid"), guid))
                guid.clear();
            registry.CloseKey();
        }
    } catch (const ERegistryException &) {
        guid.clear();
    }
    QByteArray bytes;
    int high = -1;
    for (const QChar ch : guid) {
        const int digit = HexDigitValue(ch.unicode());
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.append(char(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}
