#pragma once

#include "registry/RegistryStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

// The tool's registry accessor: names the registry view (32-bit or 64-bit) explicitly, hides the 32-bit
// view's redirection node "Wow6432Node" from key lists under WOW64, maps the program-files variables of the
// 64-bit view when expanding strings, and adds readers that never raise ("CheckAndGet..."). It works on the
// machine's registry (RegistryStore.h).
//
// Key paths: a path that begins with "\" is taken from the root (the "\" removed); any other path is
// relative to the open key, or to the root when none is open.

using HKEY = regstore::HKEY;

enum TRegDataType
{
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdInt64,
    rdBinary,
};

struct TRegDataInfo
{
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

struct TRegKeyInfo
{
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
    uint64_t FileTime = 0; // last write, in 100-nanosecond steps since 1601-01-01 UTC
};

using TRegStringArray = QStringList;

class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The date-time form stored by WriteDateTime and its kin: days since 1899-12-30 plus the time as a fraction
// of a day (for days before that date the fraction still counts forward from midnight).
double DateTimeToRegValue(const QDateTime &Value);
QDateTime RegValueToDateTime(double Value);

class TRegistry64
{
public:
    // Root HKEY_CURRENT_USER, Access KEY_ALL_ACCESS, LazyWrite on, the view from UseX64.
    explicit TRegistry64(bool UseX64 = true);
    TRegistry64(uint32_t AAccess, bool UseX64);
    static std::unique_ptr<TRegistry64> Create32();
    static std::unique_ptr<TRegistry64> Create64();
    ~TRegistry64();
    TRegistry64(const TRegistry64 &) = delete;
    TRegistry64 &operator=(const TRegistry64 &) = delete;

    // The view: no flag at all unless the process runs under WOW64, whatever is asked.
    void UseX32Registry() { UseRegistry(false); }
    void UseX64Registry() { UseRegistry(true); }
    void UseRegistry(bool UseX64);
    bool IsX32() const { return Fx64Access == regstore::KEY_WOW64_32KEY; }
    bool IsX64() const { return Fx64Access == regstore::KEY_WOW64_64KEY; }
    // True when this process is a 32-bit process on a 64-bit machine.
    static bool IsWin64();

    HKEY CurrentKey() const { return FCurrentKey; }
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);
    QString RootKeyName() const;
    QString CurrentPath() const { return FCurrentPath; }
    bool LazyWrite() const { return FLazyWrite; }
    void SetLazyWrite(bool Value) { FLazyWrite = Value; }
    uint32_t Access() const { return FAccess; }
    void SetAccess(uint32_t Value) { FAccess = Value; }
    uint32_t X64Access() const { return Fx64Access; }
    int LastError() const { return FLastError; }
    QString LastErrorMsg() const;

    // Replaces the current handle without closing anything.
    void SetCurrentKey(HKEY Value) { FCurrentKey = Value; }
    void CloseKey();

    bool OpenKey(const QString &Key, bool CanCreate);
    // Tries KEY_READ, then read without notification, then query alone; on success Access is the mask
    // that worked.
    bool OpenKeyReadOnly(const QString &Key);
    // Raises ERegistryException "Failed to create key %s" on failure.
    bool CreateKey(const QString &Key);
    bool DeleteKey(const QString &Key);
    bool KeyExists(const QString &Key);

    bool HasSubKeys();
    bool GetKeyInfo(TRegKeyInfo &Info);
    void GetKeyNames(QStringList &Strings);
    bool GetKeyInfoAndNames(TRegKeyInfo &Info, QStringList &Strings);
    void GetValueNames(QStringList &Strings);

    bool ValueExists(const QString &Name);
    bool GetDataInfo(const QString &ValueName, TRegDataInfo &Info);
    int GetDataSize(const QString &ValueName);
    TRegDataType GetDataType(const QString &ValueName);
    int GetDataTypeRaw(const QString &ValueName);
    bool DeleteValue(const QString &Name);
    void RenameValue(const QString &OldName, const QString &NewName);

    // Writers raise ERegistryException "Failed to set data for '%s'".
    void WriteString(const QString &Name, const QString &Value);
    void WriteExpandString(const QString &Name, const QString &Value);
    void WriteInteger(const QString &Name, int32_t Value);
    void WriteInt64(const QString &Name, int64_t Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteFloat(const QString &Name, double Value);
    // A currency value is a fixed-point number with four decimals, stored as its 64-bit count of 1/10000.
    void WriteCurrency(const QString &Name, int64_t Value);
    void WriteDateTime(const QString &Name, const QDateTime &Value);
    void WriteDate(const QString &Name, const QDateTime &Value);
    void WriteTime(const QString &Name, const QDateTime &Value);
    void WriteBinaryData(const QString &Name, const QByteArray &Buffer);

    // Readers raise "Invalid data type for '%s'" for a value of another type (or size) and "Failed to get
    // data for '%s'" when the value cannot be read; ReadString of a missing value gives "".
    QString ReadString(const QString &Name);
    int32_t ReadInteger(const QString &Name);
    int64_t ReadInt64(const QString &Name);
    bool ReadBool(const QString &Name);
    double ReadFloat(const QString &Name);
    int64_t ReadCurrency(const QString &Name);
    QDateTime ReadDateTime(const QString &Name);
    QDateTime ReadDate(const QString &Name);
    QDateTime ReadTime(const QString &Name);
    // Copies the value into Buffer and returns its size.
    int ReadBinaryData(const QString &Name, std::span<char> Buffer);

    // The value in the registry export form: "dword:" and "hex:" prefixes with PrefixType.
    QString GetDataAsString(const QString &ValueName, bool PrefixType = true);

    bool CheckAndGetStrEx(const QString &Name, bool Expand_rdExpandString, QString &Value);
    bool CheckAndGetStr(const QString &Name, QString &Value);
    bool CheckAndGetStrNotEmpty(const QString &Name, QString &Value);
    bool CheckAndGetUnicodeOrSingleStrEx(const QString &Name, bool Expand_rdExpandString, QString &Value);
    bool CheckAndGetUnicodeOrSingleStr(const QString &Name, QString &Value);
    bool CheckAndGetInt(const QString &Name, int32_t &Value);
    bool CheckAndGetInt64(const QString &Name, int64_t &Value);
    bool CheckAndGetDWORD(const QString &Name, uint32_t &Value);
    bool CheckAndGetQWORD(const QString &Name, uint64_t &Value);
    bool CheckAndGetMultiString(const QString &Name, QStringList &SList, bool AllowBinary);
    bool CheckAndGetMultiStringAsArray(const QString &Name, TRegStringArray &Values, bool AllowBinary);
    bool CheckAndGetMultiStringAsStr(const QString &Name, const QString &Separator, QString &SResult,
                                     bool AllowBinary);
    // Buffer's last index is MaxIndex: up to Buffer.size() bytes are copied and the rest is zero-filled.
    bool CheckAndGetBinary(const QString &Name, std::span<char> Buffer, int MinSize);
    bool CheckAndGetBinaryEx(const QString &Name, std::span<char> Buffer, int &DataSize, int MinSize);
    bool CheckAndGetBinaryToBytesEx(const QString &Name, QByteArray &Bytes, int &DataSize, int MinSize);
    bool CheckAndGetStr_def(const QString &Name, QString &Value, bool ReturnDefaultIfNotExists,
                            const QString &DefValue);
    bool CheckAndGetDWORD_def(const QString &Name, uint32_t &Value, bool ReturnDefaultIfNotExists,
                              uint32_t DefValue);
    bool CheckAndGetValueAsString(const QString &Name, QString &Value);

    void MoveKey(const QString &OldName, const QString &NewName, bool Delete);

    // There are no other machines and no hive files on this platform: these fail and keep LastError.
    bool RegistryConnect(const QString &UNCName);
    bool LoadKey(const QString &Key, const QString &FileName);
    bool UnLoadKey(const QString &Key);
    bool SaveKey(const QString &Key, const QString &FileName);
    bool RestoreKey(const QString &Key, const QString &FileName);
    bool ReplaceKey(const QString &Key, const QString &FileName, const QString &BackUpFileName);

private:
    bool Check(regstore::LSTATUS Status);
    HKEY BaseKey(bool Relative) const;
    HKEY GetKey(const QString &Key);
    void ChangeKey(HKEY Value, const QString &Path);
    bool Query(const QString &Name, regstore::DWORD &Type, QByteArray &Data);
    void PutData(const QString &Name, regstore::DWORD Type, const QByteArray &Data);
    QByteArray GetData(const QString &Name, TRegDataType Expected, int ExpectedSize = -1);
    void CopyValues(HKEY Source, HKEY Target);
    void CopyKeys(HKEY Source, HKEY Target);
    QStringList SubKeyNames(HKEY Key, int Count);

    HKEY FCurrentKey = 0;
    HKEY FRootKey = regstore::HKEY_CURRENT_USER;
    bool FLazyWrite = true;
    QString FCurrentPath;
    bool FCloseRootKey = false;
    uint32_t FAccess = regstore::KEY_ALL_ACCESS;
    uint32_t Fx64Access = 0;
    int FLastError = 0;
};

// The texts of a registry value's bytes (UTF-16, as the registry keeps them), cut at the first zero unit.
QString RegTextFromBytes(const QByteArray &Data);
