/*
 * Gives class-style access to a registry on top of the regstore functions: keys are opened,
 * created, copied and deleted, and values are read and written in typed form. An object keeps a
 * root key, at most one open current key with its path, the access rights and the 32- or 64-bit
 * view, and the last status code. Key names resolve against the root or the current key, while
 * value operations work on the current key, so OpenKey or OpenKeyReadOnly comes first. Reads pass
 * through Query and writes through PutData or RegSetValueEx. The Read and Write methods mostly
 * throw ERegistryException on failure, while the CheckAndGet methods return false.
 */
#include "registry/Registry64.h"

#include "CodePage.h"
#include "StrUtils.h"

#include <QProcessEnvironment>

#include <cmath>
#include <cstring>

using namespace regstore;

namespace {

const QString RedirectionNode = QStringLiteral("Wow6432Node");
// KEY_READ without the right to be notified of changes, for keys whose access list refuses that
// one right.
constexpr uint32_t ReadNoNotify = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

// A leading backslash makes a name start at the root key; a name without it starts at the current
// key.
bool IsRelative(const QString &Key)
{
    return !Key.startsWith(QLatin1Char('\\'));
}

// Takes off one backslash at most, because the registry functions get the base key as a handle and
// expect a path without the mark.
QString WithoutRootMark(const QString &Key)
{
    return IsRelative(Key) ? Key : Key.mid(1);
}

// Types without a counterpart, REG_MULTI_SZ and REG_NONE among them, become rdUnknown, so callers
// that must tell these apart compare the raw type instead.
TRegDataType DataTypeOf(DWORD Type)
{
    switch (Type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_QWORD:
        return rdInt64;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// The terminating zero unit is part of the stored data: "ab" gives 6 bytes, four for the text and
// two for the end.
QByteArray Utf16Z(const QString &Text)
{
    QByteArray data(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
    data.append(2, '\0');
    return data;
}

template <typename T>
QByteArray BytesOf(T Value)
{
    QByteArray data(sizeof(T), '\0');
    memcpy(data.data(), &Value, sizeof(T));
    return data;
}

// Copies no more than the data holds into a zeroed value, so short data leaves the remaining bytes
// zero and longer data is cut to the first sizeof(T) bytes. Callers that need an exact size check
// it beforehand.
template <typename T>
T ValueOf(const QByteArray &Data)
{
    T value{};
    memcpy(&value, Data.constData(), std::min<size_t>(sizeof(T), size_t(Data.size())));
    return value;
}

// Two upper-case digits a byte, joined by commas: the bytes 10 and 255 give "0A,FF". The step
// through uint8_t keeps a negative char from being widened to FFFFFFFF.
QString HexList(const QByteArray &Data)
{
    QStringList parts;
    parts.reserve(Data.size());
    for (const char b : Data)
        parts << QStringLiteral("%1").arg(uint(uint8_t(b)), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(','));
}

// The UTF-16 strings of Units from Start, each ended by a zero unit, up to an empty string.
QStringList Utf16List(const QByteArray &Data)
{
    QStringList result;
    // Counting whole units drops an odd last byte, so the loop never reads half a unit.
    const qsizetype units = Data.size() / 2;
    const auto *p = reinterpret_cast<const char16_t *>(Data.constData());
    qsizetype i = 0;
    while (i < units) {
        qsizetype end = i;
        while (end < units && p[end] != 0)
            ++end;
        // An empty string ends the list, as the closing zero of a REG_MULTI_SZ does; units after
        // it are not looked at.
        if (end == i)
            break;
        result << QString::fromUtf16(p + i, end - i);
        i = end + 1;
    }
    return result;
}

// The single-byte counterpart of Utf16List: strings end at a zero byte, an empty one ends the
// list, and a last string without its zero is still taken. Text is converted from the ANSI code
// page.
QStringList AnsiList(const QByteArray &Data)
{
    QStringList result;
    qsizetype i = 0;
    while (i < Data.size()) {
        const qsizetype end = Data.indexOf('\0', i);
        const qsizetype stop = end < 0 ? Data.size() : end;
        if (stop == i)
            break;
        result << codepage::FromAnsi(Data.mid(i, stop - i));
        i = stop + 1;
    }
    return result;
}

// Tries the name as written first and scans the whole environment without regard to case only when
// that fails. Found tells a variable that is set but empty from one that is missing.
QString EnvironmentValue(const QString &Name, bool &Found)
{
    Found = qEnvironmentVariableIsSet(Name.toLocal8Bit().constData());
    if (Found)
        return qEnvironmentVariable(Name.toLocal8Bit().constData());
    // Variable names are not case-sensitive where these texts come from.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        if (key.compare(Name, Qt::CaseInsensitive) == 0) {
            Found = true;
            return env.value(key);
        }
    }
    return QString();
}

// "%NAME%" becomes the variable's value; unknown variables and a lone "%" stay as written.
QString ExpandEnvironmentStrings(const QString &Text)
{
    QString result;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(QLatin1Char('%'), i);
        // With no further "%", or an opening one without a partner, the rest of the text is copied
        // unchanged and the loop ends.
        if (open < 0) {
            result += Text.mid(i);
            break;
        }
        const qsizetype close = Text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += Text.mid(i);
            break;
        }
        result += Text.mid(i, open - i);
        const QString name = Text.mid(open + 1, close - open - 1);
        bool found = false;
        // The empty name in "%%" is never looked up; found stays false and both signs stay in the
        // text.
        const QString value = name.isEmpty() ? QString() : EnvironmentValue(name, found);
        if (found) {
            result += value;
            i = close + 1;
        } else {
            // The closing "%" may open the next variable.
            result += Text.mid(open, close - open);
            // Continues at the closing "%" rather than after it. In "%A%B%" with A unknown and B
            // set to "x", the first pass copies "%A" and the second reads "%B%", giving "%Ax".
            i = close;
        }
    }
    return result;
}

// Subtracting this makes 1899-12-30 day 0, so 1900-01-01, Julian day 2415021, becomes day 2.
constexpr int64_t OleEpochJulianDay = 2415019; // 1899-12-30
constexpr double MSecsPerDay = 86400000.0;

} // namespace

ERegistryException::ERegistryException(const QString &Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{
}

// Whole days since 1899-12-30 plus the time as a fraction of a day. Before day 0 the fraction is
// subtracted, since the format keeps the time in the size of the fraction whatever the sign:
// 1899-12-29 06:00 is day -1 and fraction 0.25, stored as -1.25.
double DateTimeToRegValue(const QDateTime &Value)
{
    const double days = double(Value.date().toJulianDay() - OleEpochJulianDay);
    const double fraction = Value.time().msecsSinceStartOfDay() / MSecsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

// The inverse of DateTimeToRegValue. Truncation toward zero and the absolute value undo the sign
// rule: -1.25 gives day -1 and 0.25 of a day, which is 1899-12-29 06:00.
QDateTime RegValueToDateTime(double Value)
{
    const double days = std::trunc(Value);
    const auto msecs = static_cast<int>(std::llround(std::fabs(Value - days) * MSecsPerDay));
    const QDate date = QDate::fromJulianDay(OleEpochJulianDay + static_cast<int64_t>(days));
    // A fraction just below 1 can round up to 86400000 milliseconds; the limit holds it at
    // 23:59:59.999 of the same day instead of moving to the next.
    return QDateTime(date, QTime(0, 0)).addMSecs(std::min(msecs, int(MSecsPerDay) - 1));
}

// Stops at the first zero unit or at the end of the data, so a stored string may lack its
// terminator, and whatever follows a zero is ignored.
QString RegTextFromBytes(const QByteArray &Data)
{
    const qsizetype units = Data.size() / 2;
    const auto *p = reinterpret_cast<const char16_t *>(Data.constData());
    qsizetype end = 0;
    while (end < units && p[end] != 0)
        ++end;
    return QString::fromUtf16(p, end);
}

TRegistry64::TRegistry64(bool UseX64)
{
    UseRegistry(UseX64);
}

TRegistry64::TRegistry64(uint32_t AAccess, bool UseX64) : TRegistry64(UseX64)
{
    // Replaces the default rights after the delegated constructor has set the view. The view bits
    // live apart in Fx64Access and are added when a key is opened.
    FAccess = AAccess;
}

std::unique_ptr<TRegistry64> TRegistry64::Create32()
{
    return std::make_unique<TRegistry64>(false);
}

std::unique_ptr<TRegistry64> TRegistry64::Create64()
{
    return std::make_unique<TRegistry64>(true);
}

// The current key goes first, flushed if need be, and then the root key, which is closed only if
// RegistryConnect obtained it.
TRegistry64::~TRegistry64()
{
    CloseKey();
    if (FCloseRootKey)
        RegCloseKey(FRootKey);
}

// Chooses the view flag that later opens carry. A key that is already open stays as it is, and on
// a system that is not 64-bit the flag is zero because there is just one view.
void TRegistry64::UseRegistry(bool UseX64)
{
    if (!IsWin64())
        Fx64Access = 0;
    else
        Fx64Access = UseX64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

bool TRegistry64::IsWin64()
{
    return IsWow64Process();
}

// Setting the same root again changes nothing and leaves the current key open. A different root
// closes the current key, whose path was relative to the old root, and releases the old root if
// this object owns it.
void TRegistry64::SetRootKey(HKEY Value)
{
    if (Value == FRootKey)
        return;
    if (FCloseRootKey) {
        RegCloseKey(FRootKey);
        FCloseRootKey = false;
    }
    FRootKey = Value;
    CloseKey();
}

// Knows the predefined roots by their handle values; another handle, such as one from a remote
// connection, gives an empty name.
QString TRegistry64::RootKeyName() const
{
    switch (FRootKey) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    case HKEY_PERFORMANCE_DATA:
        return QStringLiteral("HKEY_PERFORMANCE_DATA");
    case HKEY_CURRENT_CONFIG:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    case HKEY_DYN_DATA:
        return QStringLiteral("HKEY_DYN_DATA");
    default:
        return QString();
    }
}

QString TRegistry64::LastErrorMsg() const
{
    return regstore::FormatMessage(FLastError);
}

// Records the status on success as well, so LastErrorMsg describes the latest checked call. Calls
// made without Check, such as those that close handles or enumerate, leave the recorded status
// alone.
bool TRegistry64::Check(LSTATUS Status)
{
    FLastError = Status;
    return Status == ERROR_SUCCESS;
}

// A relative name falls back to the root key while no key is open.
HKEY TRegistry64::BaseKey(bool Relative) const
{
    return (FCurrentKey == 0 || !Relative) ? FRootKey : FCurrentKey;
}

// Opens a second handle without touching the current key. The caller must close it; 0 means
// failure, with the reason in FLastError.
HKEY TRegistry64::GetKey(const QString &Key)
{
    HKEY result = 0;
    if (!Check(RegOpenKeyEx(BaseKey(IsRelative(Key)), WithoutRootMark(Key), FAccess | Fx64Access, result)))
        return 0;
    return result;
}

// Takes over the handle Value and closes the previous current key. CloseKey clears FCurrentPath
// before Path is stored, so Path must not be a reference to FCurrentPath itself.
void TRegistry64::ChangeKey(HKEY Value, const QString &Path)
{
    CloseKey();
    FCurrentKey = Value;
    FCurrentPath = Path;
}

// Does nothing when no key is open, so it can be called repeatedly. Without lazy writing, changes
// are flushed before the handle goes away.
void TRegistry64::CloseKey()
{
    if (FCurrentKey == 0)
        return;
    if (!FLazyWrite)
        RegFlushKey(FCurrentKey);
    RegCloseKey(FCurrentKey);
    FCurrentKey = 0;
    FCurrentPath.clear();
}

// On failure the current key and path stay as they were. On success the new key replaces them.
bool TRegistry64::OpenKey(const QString &Key, bool CanCreate)
{
    const bool relative = IsRelative(Key);
    QString path = WithoutRootMark(Key);
    HKEY temp = 0;
    // An empty path names the base key itself, which can be opened but not created, so CanCreate
    // is ignored for it.
    const LSTATUS status = (!CanCreate || path.isEmpty())
                               ? RegOpenKeyEx(BaseKey(relative), path, FAccess | Fx64Access, temp)
                               : RegCreateKeyEx(BaseKey(relative), path, FAccess | Fx64Access, temp);
    if (!Check(status))
        return false;
    // A relative open extends the old path, so this must happen before ChangeKey clears it: with
    // "Software" open, opening "Vendor" gives "Software\Vendor".
    if (FCurrentKey != 0 && relative)
        path = FCurrentPath + QLatin1Char('\\') + path;
    ChangeKey(temp, path);
    return true;
}

// Tries ever smaller sets of read rights until one is granted. If none is, the current key and
// FAccess are unchanged and FLastError holds the status of the last try.
bool TRegistry64::OpenKeyReadOnly(const QString &Key)
{
    const bool relative = IsRelative(Key);
    QString path = WithoutRootMark(Key);
    const uint32_t viewBits = FAccess & KEY_WOW64_RES;
    for (const uint32_t mask : {KEY_READ, ReadNoNotify, KEY_QUERY_VALUE}) {
        HKEY temp = 0;
        if (!Check(RegOpenKeyEx(BaseKey(relative), path, mask | viewBits | Fx64Access, temp)))
            continue;
        // The rights that worked are kept, so later OpenKey and GetKey calls on this object ask
        // for read access too; the view bits the caller had put into FAccess survive.
        FAccess = mask | viewBits;
        if (FCurrentKey != 0 && relative)
            path = FCurrentPath + QLatin1Char('\\') + path;
        ChangeKey(temp, path);
        return true;
    }
    return false;
}

// Leaves the current key alone: the handle is closed at once, and callers open the key separately.
// Failure is reported by an exception, never by a false result.
bool TRegistry64::CreateKey(const QString &Key)
{
    HKEY temp = 0;
    if (!Check(RegCreateKeyEx(BaseKey(IsRelative(Key)), WithoutRootMark(Key),
                              KEY_ALL_ACCESS | (FAccess & KEY_WOW64_RES) | Fx64Access, temp)))
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(Key));
    RegCloseKey(temp);
    return true;
}

// Returns names by index, leaving out indexes that cannot be read, so the list may be shorter than
// Count.
QStringList TRegistry64::SubKeyNames(HKEY Key, int Count)
{
    QStringList names;
    for (int i = 0; i < Count; ++i) {
        QString name;
        if (RegEnumKeyEx(Key, DWORD(i), name) != ERROR_SUCCESS)
            continue;
        // On a 64-bit system the node that holds the 32-bit view is hidden. This affects both the
        // name lists and CopyKeys, which therefore does not copy that node.
        if (IsWin64() && name.compare(RedirectionNode, Qt::CaseInsensitive) == 0)
            continue;
        names << name;
    }
    return names;
}

// Deletes the subkeys first, depth by depth, then the key itself. The result is that of the final
// deletion, which is tried even when the key could not be opened for listing.
bool TRegistry64::DeleteKey(const QString &Key)
{
    const bool relative = IsRelative(Key);
    const QString path = WithoutRootMark(Key);
    const HKEY oldKey = FCurrentKey;
    const HKEY doomed = GetKey(Key);
    if (doomed != 0) {
        // The key becomes the current one for a while, so that the recursive calls resolve the
        // plain child names beneath it.
        SetCurrentKey(doomed);
        TKeyInfo info;
        if (RegQueryInfoKey(doomed, info) == ERROR_SUCCESS) {
            // From the last index down, so that each deletion leaves the lower indexes in place.
            for (int i = int(info.SubKeys) - 1; i >= 0; --i) {
                QString name;
                if (RegEnumKeyEx(doomed, DWORD(i), name) == ERROR_SUCCESS)
                    DeleteKey(name);
            }
        }
        // The old current key must be back before the final deletion, because BaseKey uses it to
        // resolve a relative name.
        SetCurrentKey(oldKey);
        RegCloseKey(doomed);
    }
    return Check(RegDeleteKeyEx(BaseKey(relative), path, (FAccess & KEY_WOW64_RES) | Fx64Access));
}

// Opens the key with read rights, whatever FAccess asks for, so a key that is there but refuses
// these rights counts as missing.
bool TRegistry64::KeyExists(const QString &Key)
{
    const uint32_t oldAccess = FAccess;
    HKEY temp = 0;
    const bool result = Check(RegOpenKeyEx(BaseKey(IsRelative(Key)), WithoutRootMark(Key),
                                           ReadNoNotify | (FAccess & KEY_WOW64_RES) | Fx64Access, temp));
    if (result)
        RegCloseKey(temp);
    FAccess = oldAccess;
    return result;
}

// Describes the current key. Info is reset first, so after a failure it holds default values
// rather than those of an earlier call.
bool TRegistry64::GetKeyInfo(TRegKeyInfo &Info)
{
    Info = TRegKeyInfo();
    TKeyInfo raw;
    if (!Check(RegQueryInfoKey(FCurrentKey, raw)))
        return false;
    Info.NumSubKeys = int(raw.SubKeys);
    // Name lengths count bytes of UTF-16 text, as the list operations size their buffers.
    Info.MaxSubKeyLen = int(raw.MaxSubKeyLen) * 2;
    Info.NumValues = int(raw.Values);
    Info.MaxValueLen = int(raw.MaxValueNameLen) * 2;
    Info.MaxDataLen = int(raw.MaxValueLen);
    Info.FileTime = raw.LastWriteTime;
    return true;
}

bool TRegistry64::HasSubKeys()
{
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry64::GetKeyNames(QStringList &Strings)
{
    TRegKeyInfo info;
    GetKeyInfoAndNames(info, Strings);
}

bool TRegistry64::GetKeyInfoAndNames(TRegKeyInfo &Info, QStringList &Strings)
{
    Strings.clear();
    if (!GetKeyInfo(Info))
        return false;
    Strings = SubKeyNames(FCurrentKey, Info.NumSubKeys);
    return true;
}

void TRegistry64::GetValueNames(QStringList &Strings)
{
    Strings.clear();
    TRegKeyInfo info;
    if (!GetKeyInfo(info))
        return;
    for (int i = 0; i < info.NumValues; ++i) {
        QString name;
        if (RegEnumValue(FCurrentKey, DWORD(i), name) == ERROR_SUCCESS)
            Strings << name;
    }
}

// The common read path for values of the current key. Type and Data are reset first, so a failed
// query leaves REG_NONE and no bytes.
bool TRegistry64::Query(const QString &Name, DWORD &Type, QByteArray &Data)
{
    Type = REG_NONE;
    Data.clear();
    return Check(RegQueryValueEx(FCurrentKey, Name, Type, Data));
}

bool TRegistry64::ValueExists(const QString &Name)
{
    TRegDataInfo info;
    return GetDataInfo(Name, info);
}

// Fetches the whole value to learn its size, so asking for the size costs as much as reading the
// data.
bool TRegistry64::GetDataInfo(const QString &ValueName, TRegDataInfo &Info)
{
    Info = TRegDataInfo();
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(ValueName, type, data))
        return false;
    Info.RegData = DataTypeOf(type);
    Info.DataSize = int(data.size());
    return true;
}

// Returns -1 for a value that cannot be read, which keeps it apart from an empty value of size 0.
int TRegistry64::GetDataSize(const QString &ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry64::GetDataType(const QString &ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

// Returns the type number as stored, or -1 on failure; 0 would not do, since it is REG_NONE, a
// valid type.
int TRegistry64::GetDataTypeRaw(const QString &ValueName)
{
    DWORD type = REG_NONE;
    QByteArray data;
    return Query(ValueName, type, data) ? int(type) : -1;
}

bool TRegistry64::DeleteValue(const QString &Name)
{
    return Check(RegDeleteValue(FCurrentKey, Name));
}

// Never overwrites: an existing NewName ends the call, as does an old value that is missing or has
// no data. None of these cases is reported to the caller.
void TRegistry64::RenameValue(const QString &OldName, const QString &NewName)
{
    if (ValueExists(NewName))
        return;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(OldName, type, data) || data.isEmpty())
        return;
    // The old value is deleted only after the new one has been written, so a failed write loses
    // nothing.
    if (Check(RegSetValueEx(FCurrentKey, NewName, type, data)))
        DeleteValue(OldName);
}

void TRegistry64::PutData(const QString &Name, DWORD Type, const QByteArray &Data)
{
    if (!Check(RegSetValueEx(FCurrentKey, Name, Type, Data)))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
}

void TRegistry64::WriteString(const QString &Name, const QString &Value)
{
    PutData(Name, REG_SZ, Utf16Z(Value));
}

void TRegistry64::WriteExpandString(const QString &Name, const QString &Value)
{
    PutData(Name, REG_EXPAND_SZ, Utf16Z(Value));
}

void TRegistry64::WriteInteger(const QString &Name, int32_t Value)
{
    PutData(Name, REG_DWORD, BytesOf(Value));
}

void TRegistry64::WriteInt64(const QString &Name, int64_t Value)
{
    PutData(Name, REG_QWORD, BytesOf(Value));
}

void TRegistry64::WriteBool(const QString &Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

// Floating-point numbers have no registry type of their own, so the 8 bytes go in as REG_BINARY,
// and ReadFloat insists on exactly that size.
void TRegistry64::WriteFloat(const QString &Name, double Value)
{
    PutData(Name, REG_BINARY, BytesOf(Value));
}

// Stores the 64-bit integer as given; any scaling is up to the caller.
void TRegistry64::WriteCurrency(const QString &Name, int64_t Value)
{
    PutData(Name, REG_BINARY, BytesOf(Value));
}

void TRegistry64::WriteDateTime(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, DateTimeToRegValue(Value));
}

// Midnight makes the stored number whole, with no time fraction.
void TRegistry64::WriteDate(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, DateTimeToRegValue(QDateTime(Value.date(), QTime(0, 0))));
}

// Stores just the fraction of the day, so 18:00 becomes 0.75 and reads back through ReadTime as
// 18:00 on 1899-12-30.
void TRegistry64::WriteTime(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, Value.time().msecsSinceStartOfDay() / MSecsPerDay);
}

void TRegistry64::WriteBinaryData(const QString &Name, const QByteArray &Buffer)
{
    PutData(Name, REG_BINARY, Buffer);
}

// The strict reader behind the numeric Read methods: a missing value, another type or a wrong size
// throws. A negative ExpectedSize turns the size check off.
QByteArray TRegistry64::GetData(const QString &Name, TRegDataType Expected, int ExpectedSize)
{
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
    if (DataTypeOf(type) != Expected || (ExpectedSize >= 0 && data.size() != ExpectedSize))
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    return data;
}

// Unlike the numeric readers, a missing value gives an empty string here; only a value of a type
// other than string throws. Variables in a REG_EXPAND_SZ are left unexpanded.
QString TRegistry64::ReadString(const QString &Name)
{
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        return QString();
    const TRegDataType kind = DataTypeOf(type);
    if (kind != rdString && kind != rdExpandString)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    return RegTextFromBytes(data);
}

int32_t TRegistry64::ReadInteger(const QString &Name)
{
    return ValueOf<int32_t>(GetData(Name, rdInteger));
}

int64_t TRegistry64::ReadInt64(const QString &Name)
{
    return ValueOf<int64_t>(GetData(Name, rdInt64));
}

bool TRegistry64::ReadBool(const QString &Name)
{
    return ReadInteger(Name) != 0;
}

double TRegistry64::ReadFloat(const QString &Name)
{
    return ValueOf<double>(GetData(Name, rdBinary, 8));
}

int64_t TRegistry64::ReadCurrency(const QString &Name)
{
    return ValueOf<int64_t>(GetData(Name, rdBinary, 8));
}

QDateTime TRegistry64::ReadDateTime(const QString &Name)
{
    return RegValueToDateTime(ReadFloat(Name));
}

QDateTime TRegistry64::ReadDate(const QString &Name)
{
    return RegValueToDateTime(ReadFloat(Name));
}

QDateTime TRegistry64::ReadTime(const QString &Name)
{
    return RegValueToDateTime(ReadFloat(Name));
}

// Also accepts types that map to rdUnknown, such as REG_MULTI_SZ. Data larger than Buffer throws
// before a byte is copied; with smaller data the rest of Buffer is left untouched, so the caller
// must use the returned count.
int TRegistry64::ReadBinaryData(const QString &Name, std::span<char> Buffer)
{
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
    const TRegDataType kind = DataTypeOf(type);
    if ((kind != rdBinary && kind != rdUnknown) || size_t(data.size()) > Buffer.size())
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    if (!data.isEmpty())
        memcpy(Buffer.data(), data.constData(), size_t(data.size()));
    return int(data.size());
}

// A missing or empty value and a 64-bit integer all give an empty string.
QString TRegistry64::GetDataAsString(const QString &ValueName, bool PrefixType)
{
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(ValueName, type, data) || data.isEmpty())
        return QString();
    switch (DataTypeOf(type)) {
    case rdString:
    case rdExpandString:
        return RegTextFromBytes(data);
    case rdInteger: {
        // With the prefix the number is shown as unsigned hexadecimal, without it as signed
        // decimal: the bits FFFFFFFF give "dword:FFFFFFFF" or "-1", and 255 gives "dword:000000FF"
        // or "255".
        const auto value = ValueOf<int32_t>(data);
        if (PrefixType)
            return QStringLiteral("dword:") +
                   QStringLiteral("%1").arg(uint32_t(value), 8, 16, QLatin1Char('0')).toUpper();
        return QString::number(value);
    }
    case rdBinary:
    case rdUnknown:
        return (PrefixType ? QStringLiteral("hex:") : QString()) + HexList(data);
    case rdInt64:
        break;
    }
    return QString();
}

bool TRegistry64::CheckAndGetStrEx(const QString &Name, bool Expand_rdExpandString, QString &Value)
{
    Value.clear();
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    Value = RegTextFromBytes(data);
    if (type == REG_EXPAND_SZ && Expand_rdExpandString && !Value.isEmpty()) {
        // In a 32-bit process on 64-bit Windows, %ProgramFiles% names the 32-bit folder, so for
        // the 64-bit view the text is switched to the variables for the 64-bit folders. This must
        // precede the expansion. Both percent signs are matched, so "%ProgramFiles(x86)%" is
        // unaffected.
        if (IsWin64() && IsX64() && Value.contains(QLatin1Char('%'))) {
            Value.replace(QStringLiteral("%ProgramFiles%"), QStringLiteral("%ProgramW6432%"),
                          Qt::CaseInsensitive);
            Value.replace(QStringLiteral("%CommonProgramFiles%"), QStringLiteral("%CommonProgramW6432%"),
                          Qt::CaseInsensitive);
        }
        Value = ExpandEnvironmentStrings(Value);
    }
    return true;
}

bool TRegistry64::CheckAndGetStr(const QString &Name, QString &Value)
{
    return CheckAndGetStrEx(Name, false, Value);
}

bool TRegistry64::CheckAndGetStrNotEmpty(const QString &Name, QString &Value)
{
    return CheckAndGetStr(Name, Value) && !Value.isEmpty();
}

// Accepts a proper string value first and otherwise a REG_BINARY value read as UTF-16. The binary
// text is not cut at the first zero unit but passed whole to TrimControl.
bool TRegistry64::CheckAndGetUnicodeOrSingleStrEx(const QString &Name, bool Expand_rdExpandString,
                                                  QString &Value)
{
    if (CheckAndGetStrEx(Name, Expand_rdExpandString, Value))
        return true;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data) || type != REG_BINARY)
        return false;
    Value = TrimControl(
        QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2));
    return true;
}

bool TRegistry64::CheckAndGetUnicodeOrSingleStr(const QString &Name, QString &Value)
{
    return CheckAndGetUnicodeOrSingleStrEx(Name, false, Value);
}

// Keeps the low 32 bits of whatever CheckAndGetInt64 finds and still reports success: a REG_QWORD
// of 0x100000001 gives 1.
bool TRegistry64::CheckAndGetInt(const QString &Name, int32_t &Value)
{
    int64_t wide = 0;
    const bool result = CheckAndGetInt64(Name, wide);
    Value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return result;
}

bool TRegistry64::CheckAndGetInt64(const QString &Name, int64_t &Value)
{
    Value = 0;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        return false;
    if (type == REG_DWORD && data.size() >= 4) {
        // Read as signed, so a REG_DWORD of FFFFFFFF widens to -1 and not to 4294967295.
        Value = ValueOf<int32_t>(data);
        return true;
    }
    if (type == REG_QWORD && data.size() >= 8) {
        Value = ValueOf<int64_t>(data);
        return true;
    }
    return false;
}

// Stricter than CheckAndGetInt64: the type must be REG_DWORD and the data exactly 4 bytes. Value
// is 0 after a failure.
bool TRegistry64::CheckAndGetDWORD(const QString &Name, uint32_t &Value)
{
    Value = 0;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data) || type != REG_DWORD || data.size() != 4)
        return false;
    Value = ValueOf<uint32_t>(data);
    return true;
}

bool TRegistry64::CheckAndGetQWORD(const QString &Name, uint64_t &Value)
{
    Value = 0;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data) || type != REG_QWORD || data.size() != 8)
        return false;
    Value = ValueOf<uint64_t>(data);
    return true;
}

bool TRegistry64::CheckAndGetMultiStringAsArray(const QString &Name, TRegStringArray &Values,
                                                bool AllowBinary)
{
    Values.clear();
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data) || data.isEmpty())
        return false;
    if (type != REG_MULTI_SZ && !(AllowBinary && type == REG_BINARY))
        return false;
    const qsizetype n = data.size();
    // The extra zero unit ends a last string that was stored without its terminator. The size n
    // was taken before, so the tests below still look at the stored bytes.
    data.append(2, '\0');
    if (type == REG_MULTI_SZ) {
        Values = Utf16List(data);
        return true;
    }
    // A binary value is judged by its end: no double zero there makes it one UTF-16 string; a single
    // zero byte after text makes it single-byte strings.
    if (data[n - 2] != 0 || data[n - 1] != 0) {
        const QString text = RegTextFromBytes(data);
        if (!text.isEmpty())
            Values << text;
    } else if (n < 4 || n % 2 != 0 || data[n - 4] != 0 || data[n - 3] != 0) {
        // For example 61 62 00 63 64 00 00 ends in two zeros but has an odd length, so it is read
        // as the single-byte strings "ab" and "cd".
        Values = AnsiList(data);
    } else {
        // Here the length is even and the last four bytes are zero, a terminator plus an empty
        // string in UTF-16: 61 00 00 00 62 00 00 00 00 00 gives "a" and "b".
        Values = Utf16List(data);
    }
    return true;
}

bool TRegistry64::CheckAndGetMultiString(const QString &Name, QStringList &SList, bool AllowBinary)
{
    return CheckAndGetMultiStringAsArray(Name, SList, AllowBinary);
}

// On failure SResult is empty, as the list was cleared. A separator that occurs inside a string is
// not escaped.
bool TRegistry64::CheckAndGetMultiStringAsStr(const QString &Name, const QString &Separator, QString &SResult,
                                              bool AllowBinary)
{
    QStringList values;
    const bool result = CheckAndGetMultiStringAsArray(Name, values, AllowBinary);
    SResult = values.join(Separator);
    return result;
}

bool TRegistry64::CheckAndGetBinary(const QString &Name, std::span<char> Buffer, int MinSize)
{
    int dataSize = 0;
    return CheckAndGetBinaryEx(Name, Buffer, dataSize, MinSize);
}

// DataSize is the stored size, not the number of bytes copied. Ten stored bytes and a Buffer of 4
// give 4 copied bytes and a DataSize of 10; three stored bytes and a Buffer of 8 leave five zeros
// at the end. On failure Buffer is untouched.
bool TRegistry64::CheckAndGetBinaryEx(const QString &Name, std::span<char> Buffer, int &DataSize, int MinSize)
{
    QByteArray bytes;
    if (!CheckAndGetBinaryToBytesEx(Name, bytes, DataSize, MinSize))
        return false;
    const size_t copied = std::min(Buffer.size(), size_t(bytes.size()));
    if (copied)
        memcpy(Buffer.data(), bytes.constData(), copied);
    std::fill(Buffer.begin() + qsizetype(copied), Buffer.end(), '\0');
    return true;
}

bool TRegistry64::CheckAndGetBinaryToBytesEx(const QString &Name, QByteArray &Bytes, int &DataSize,
                                             int MinSize)
{
    DataSize = 0;
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        return false;
    // REG_QWORD and REG_NONE data count as raw bytes as well. Empty data is refused even when
    // MinSize is 0, and Bytes then keeps its old content.
    if ((type != REG_BINARY && type != REG_QWORD && type != REG_NONE) || data.isEmpty() ||
        data.size() < MinSize)
        return false;
    DataSize = int(data.size());
    Bytes = data;
    return true;
}

// Works without an open key, in which case no query is made. With ReturnDefaultIfNotExists the
// result is true either way, so the caller cannot tell a stored text from the default; a value of
// the wrong type also yields the default.
bool TRegistry64::CheckAndGetStr_def(const QString &Name, QString &Value, bool ReturnDefaultIfNotExists,
                                     const QString &DefValue)
{
    if (FCurrentKey != 0 && CheckAndGetStr(Name, Value))
        return true;
    if (!ReturnDefaultIfNotExists)
        return false;
    Value = DefValue;
    return true;
}

bool TRegistry64::CheckAndGetDWORD_def(const QString &Name, uint32_t &Value, bool ReturnDefaultIfNotExists,
                                       uint32_t DefValue)
{
    if (FCurrentKey != 0 && CheckAndGetDWORD(Name, Value))
        return true;
    if (!ReturnDefaultIfNotExists)
        return false;
    Value = DefValue;
    return true;
}

bool TRegistry64::CheckAndGetValueAsString(const QString &Name, QString &Value)
{
    Value.clear();
    DWORD type = REG_NONE;
    QByteArray data;
    if (!Query(Name, type, data))
        return false;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return CheckAndGetStr(Name, Value);
    case REG_BINARY:
        // Long data is cut to 512 bytes, which is at most 1535 characters of text with the commas.
        Value = HexList(data.left(512));
        return true;
    case REG_DWORD:
        // Shown unsigned, so FFFFFFFF reads 4294967295 here, whereas GetDataAsString without its
        // prefix shows -1.
        Value = QString::number(ValueOf<uint32_t>(data));
        return true;
    case REG_MULTI_SZ:
        // The strings are joined as "a|b"; a value without any data makes the call fail.
        return CheckAndGetMultiStringAsStr(Name, QStringLiteral("|"), Value, false);
    case REG_QWORD:
        Value = QString::number(ValueOf<int64_t>(data));
        return true;
    default:
        return false;
    }
}

// Copies values with their raw type and bytes, so types this class does not interpret are carried
// over too. The unnamed default value is copied first by itself and skipped if the enumeration
// also lists it.
void TRegistry64::CopyValues(HKEY Source, HKEY Target)
{
    DWORD type = REG_NONE;
    QByteArray data;
    if (RegQueryValueEx(Source, QString(), type, data) == ERROR_SUCCESS)
        RegSetValueEx(Target, QString(), type, data);
    for (DWORD i = 0;; ++i) {
        QString name;
        if (RegEnumValue(Source, i, name) != ERROR_SUCCESS)
            break;
        if (name.isEmpty())
            continue;
        if (RegQueryValueEx(Source, name, type, data) == ERROR_SUCCESS)
            RegSetValueEx(Target, name, type, data);
    }
}

// Copies the subkeys recursively; the values of the top key are left to the caller, as MoveKey
// does. A subkey that cannot be opened is passed over with everything below it.
void TRegistry64::CopyKeys(HKEY Source, HKEY Target)
{
    TKeyInfo info;
    if (RegQueryInfoKey(Source, info) != ERROR_SUCCESS)
        return;
    for (const QString &name : SubKeyNames(Source, int(info.SubKeys))) {
        HKEY from = 0;
        HKEY to = 0;
        if (RegOpenKeyEx(Source, name, KEY_READ | Fx64Access, from) != ERROR_SUCCESS)
            continue;
        if (RegCreateKeyEx(Target, name, KEY_ALL_ACCESS | Fx64Access, to) == ERROR_SUCCESS) {
            CopyValues(from, to);
            CopyKeys(from, to);
            RegCloseKey(to);
        }
        RegCloseKey(from);
    }
}

// Does nothing when the old key is missing or the new one exists, so two trees are never merged.
// With Delete false it amounts to a copy.
void TRegistry64::MoveKey(const QString &OldName, const QString &NewName, bool Delete)
{
    if (!KeyExists(OldName) || KeyExists(NewName))
        return;
    const HKEY source = GetKey(OldName);
    if (source == 0)
        return;
    CreateKey(NewName);
    const HKEY target = GetKey(NewName);
    if (target != 0) {
        CopyValues(source, target);
        CopyKeys(source, target);
        RegCloseKey(target);
    }
    RegCloseKey(source);
    // The old tree is removed only if the target could be opened, and after both handles are
    // closed.
    if (target != 0 && Delete)
        DeleteKey(OldName);
}

bool TRegistry64::RegistryConnect(const QString &UNCName)
{
    HKEY temp = 0;
    if (!Check(RegConnectRegistry(UNCName, FRootKey, temp)))
        return false;
    SetRootKey(temp);
    // Set after SetRootKey, which closes the old root whenever this flag is on; setting it earlier
    // would close a root that this object does not own.
    FCloseRootKey = true;
    return true;
}

// The name is taken below the root key whether or not it has the leading backslash; the current
// key plays no part, and the same holds for UnLoadKey.
bool TRegistry64::LoadKey(const QString &Key, const QString &FileName)
{
    return Check(RegLoadKey(FRootKey, WithoutRootMark(Key), FileName));
}

bool TRegistry64::UnLoadKey(const QString &Key)
{
    return Check(RegUnLoadKey(FRootKey, WithoutRootMark(Key)));
}

bool TRegistry64::SaveKey(const QString &Key, const QString &FileName)
{
    const HKEY key = GetKey(Key);
    if (key == 0)
        return false;
    const bool result = Check(RegSaveKey(key, FileName));
    // Closed without Check, so FLastError still tells how the save went.
    RegCloseKey(key);
    return result;
}

bool TRegistry64::RestoreKey(const QString &Key, const QString &FileName)
{
    const HKEY key = GetKey(Key);
    if (key == 0)
        return false;
    const bool result = Check(RegRestoreKey(key, FileName, 0));
    RegCloseKey(key);
    return result;
}

// Unlike LoadKey, this follows the usual rule for names: without a leading backslash the key is
// looked for under the current key.
bool TRegistry64::ReplaceKey(const QString &Key, const QString &FileName, const QString &BackUpFileName)
{
    return Check(RegReplaceKey(BaseKey(IsRelative(Key)), WithoutRootMark(Key), FileName, BackUpFileName));
}
