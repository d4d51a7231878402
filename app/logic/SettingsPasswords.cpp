#include "SettingsPasswords.h"

#include "AppPaths.h"
#include "CryptoAead.h"
#include "EscapeUtils.h"
#include "registry/Registry64.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char KeyFileName[] = "ProxyPasswords.key";
constexpr int KeyFileSize = CryptoAead::KeySize;
constexpr char SealFormat = 1;
// Names what the derived key is for, so that the per-user key can never open anything else.
constexpr char KeyContext[] = "ZADovuDaruzavArorare/settings-proxy-password/1";

std::mutex PoolMutex;

std::vector<TPasswordPoolItem> &Pool()
{
    static std::vector<TPasswordPoolItem> pool;
    return pool;
}

bool ReadKeyFile(const QString &FileName, QByteArray &Key)
{
    Key.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(KeyFileSize + 1);
    if (data.size() != KeyFileSize)
        return false;
    Key = data;
    return true;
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

// Makes the key file in one step: the key is written to a private temporary file first and then linked
// under its name, so that no reader ever sees half a key and two processes starting at once end up with one
// key. A damaged key file (it cannot open anything anyway) is replaced.
bool CreateKeyFile(const QString &FileName, QByteArray &Key)
{
    const QFileInfo info(FileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QByteArray key;
    if (!CryptoAead::RandomBytes(KeyFileSize, key))
        return false;
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.constData());
        return false;
    }
    const QByteArray target = QFile::encodeName(FileName);
    bool placed = false;
    if (::link(temp.constData(), target.constData()) == 0) {
        placed = true;
    } else if (errno == EEXIST) {
        // Another process made the key meanwhile: use it. A damaged one is replaced.
        QByteArray existing;
        if (ReadKeyFile(FileName, existing)) {
            ::unlink(temp.constData());
            Key = existing;
            return true;
        }
        placed = ::rename(temp.constData(), target.constData()) == 0;
    } else if (!QFileInfo::exists(FileName)) {
        // A file system without hard links.
        placed = ::rename(temp.constData(), target.constData()) == 0;
    }
    ::unlink(temp.constData());
    if (!placed)
        return false;
    Key = key;
    return true;
}

bool DeriveKey(bool Create, QByteArray &Key)
{
    const QByteArray fileKey = GetPasswordKeyBytes(Create);
    if (fileKey.isEmpty())
        return false;
    return CryptoAead::HkdfSha256(fileKey, GetMachineGuidBytes(), QByteArray(KeyContext), CryptoAead::KeySize,
                                  Key);
}

QString RandomFiller()
{
    return RandomString(15, 45).replace(QLatin1Char(';'), QLatin1Char('^'));
}

QString Seal(const QString &Password)
{
    QByteArray key;
    if (!DeriveKey(true, key))
        return QString();
    const QString text =
        RandomFiller() + QLatin1Char(';') + EscapeSpecialChars(Password) + QLatin1Char(';') + RandomFiller();
    const QByteArray aad(1, SealFormat);
    QByteArray sealed;
    if (!CryptoAead::Seal(key, aad, text.toUtf8(), sealed))
        return QString();
    return BytesToAlphabetHex(aad + sealed, ProtectionAlphabet());
}

QString Open(const QString &Text)
{
    QByteArray bytes;
    if (!AlphabetHexToBytes(Text, ProtectionAlphabet(), bytes) || bytes.isEmpty() ||
        bytes.at(0) != SealFormat)
        return QString();
    QByteArray key;
    if (!DeriveKey(false, key))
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

QString ProtectPassword(const QString &Password)
{
    if (Password.isEmpty())
        return QString();
    {
        std::lock_guard lock(PoolMutex);
        for (const TPasswordPoolItem &item : Pool()) {
            if (item.Pass == Password)
                return item.Encrypted;
        }
    }
    const QString result = Seal(Password);
    if (result.isEmpty())
        return result;
    std::lock_guard lock(PoolMutex);
    Pool().push_back({Password, result});
    return result;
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

QByteArray GetPasswordKeyBytes(bool Create)
{
    // One process makes the key at a time; other processes are handled by the link in CreateKeyFile.
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    const QString fileName = PasswordKeyFileName();
    QByteArray key;
    if (ReadKeyFile(fileName, key))
        return key;
    if (Create && CreateKeyFile(fileName, key))
        return key;
    return QByteArray();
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
