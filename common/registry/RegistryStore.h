#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The registry of this machine: a small process-wide store of keys and typed values that answers the calls
// of the Windows registry that the tool's registry accessor makes, with their result codes, access masks and
// the 32-bit and 64-bit views of a 64-bit machine. It lives in memory; nothing else in the tool reads or
// writes a registry.
//
// The store is seeded with the keys a Windows machine has under HKEY_LOCAL_MACHINE "SOFTWARE" (with the
// 32-bit view's redirection node "Wow6432Node"), and "SOFTWARE\Microsoft\Cryptography" holds the string value
// "MachineGuid" derived from the operating system's machine id (MachineId.h). That key grants read access
// only, as it does to a user without administrator rights; the 32-bit view's copy of it has no GUID.
namespace regstore {

using HKEY = quintptr;
using REGSAM = uint32_t;
using DWORD = uint32_t;
using LSTATUS = int32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_WOW64_RES = 0x0300;
inline constexpr REGSAM DELETE_ACCESS = 0x00010000;
inline constexpr REGSAM STANDARD_RIGHTS_READ = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_NOT_SUPPORTED = 50;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// What RegQueryInfoKey reports. Name lengths are in characters without the terminator, data lengths in
// bytes; LastWriteTime counts 100-nanosecond steps since 1601-01-01 UTC.
struct TKeyInfo
{
    DWORD SubKeys = 0;
    DWORD MaxSubKeyLen = 0;
    DWORD Values = 0;
    DWORD MaxValueNameLen = 0;
    DWORD MaxValueLen = 0;
    uint64_t LastWriteTime = 0;
};

// Key paths are names separated by "\", compared ignoring letter case. Every call that takes a key handle
// accepts the predefined roots above and handles from RegOpenKeyEx/RegCreateKeyEx. The view bits of an
// access mask choose the view; without them a process sees its own view (the 32-bit one under WOW64).
LSTATUS RegOpenKeyEx(HKEY Key, const QString &SubKey, REGSAM Desired, HKEY &Result);
LSTATUS RegCreateKeyEx(HKEY Key, const QString &SubKey, REGSAM Desired, HKEY &Result,
                       bool *Created = nullptr);
LSTATUS RegCloseKey(HKEY Key);
LSTATUS RegFlushKey(HKEY Key);
// Deletes a key without subkeys; RegDeleteKeyEx chooses the view with the view bits of View.
LSTATUS RegDeleteKey(HKEY Key, const QString &SubKey);
LSTATUS RegDeleteKeyEx(HKEY Key, const QString &SubKey, REGSAM View);
// Subkeys in the order of their names (letter case ignored); values in the order they were created.
LSTATUS RegEnumKeyEx(HKEY Key, DWORD Index, QString &Name);
LSTATUS RegEnumValue(HKEY Key, DWORD Index, QString &Name);
LSTATUS RegQueryInfoKey(HKEY Key, TKeyInfo &Info);
// Type and data of a value; an empty Name is the key's unnamed default value.
LSTATUS RegQueryValueEx(HKEY Key, const QString &Name, DWORD &Type, QByteArray &Data);
LSTATUS RegSetValueEx(HKEY Key, const QString &Name, DWORD Type, QByteArrayView Data);
LSTATUS RegDeleteValue(HKEY Key, const QString &Name);
// There are no other machines and no hive files here: these answer ERROR_NOT_SUPPORTED.
LSTATUS RegConnectRegistry(const QString &MachineName, HKEY Key, HKEY &Result);
LSTATUS RegLoadKey(HKEY Key, const QString &SubKey, const QString &FileName);
LSTATUS RegUnLoadKey(HKEY Key, const QString &SubKey);
LSTATUS RegSaveKey(HKEY Key, const QString &FileName);
LSTATUS RegRestoreKey(HKEY Key, const QString &FileName, DWORD Flags);
LSTATUS RegReplaceKey(HKEY Key, const QString &SubKey, const QString &NewFile, const QString &OldFile);

// The text of a result code ("" for ERROR_SUCCESS).
QString FormatMessage(LSTATUS Code);

// Whether this process runs as a 32-bit process on a 64-bit machine. This build is native: false, unless a
// test simulates it.
bool IsWow64Process();

// The access a key grants to this user (its security); the seeded "Cryptography" key grants KEY_READ.
// False when the key does not exist.
bool SetKeyGrantedAccess(HKEY Root, const QString &Path, REGSAM Granted);

// For tests: drop everything and seed the store again (reading the machine id anew), and let the process
// act as a 32-bit process on a 64-bit machine. Open handles become invalid.
void ResetStore();
void SetSimulatedWow64(bool Value);

} // namespace regstore
