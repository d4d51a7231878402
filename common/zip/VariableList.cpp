/*
 * Keeps records in one vector sorted by case-folded name, so a lookup by name is a bisection. The
 * setters by name look up first, then overwrite the record found or insert a new one at the
 * position the failed lookup returned, which preserves the order. Calls by index use the same
 * sorted positions, so an index a caller holds may name another record after an insert or delete.
 */
#include "VariableList.h"

namespace {
// 'a' (97) becomes 'A' (65); letters outside ASCII pass unchanged, so "ä" and "Ä" are different
// names.
inline char16_t UpAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
} // namespace

// "ab" against "ABC" ties on two units and gives -1 for the shorter length. Folding to upper case
// puts '_' (95) after the letters, so changing the fold direction would change the sort order.
int TVariableList::CompareNames(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = UpAscii(pa[i]), cb = UpAscii(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TVariableList::Clear()
{
    FList.clear();
}

// On a miss index receives the insertion point: 0 for an empty list, Count() for a name after the
// last one.
bool TVariableList::FindName(const QString &aName, int &index) const
{
    int lo = 0, hi = Count() - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNames(aName, FList[size_t(mid)]->Name);
        if (c < 0) {
            hi = mid - 1;
        } else if (c == 0) {
            index = mid;
            return true;
        } else {
            lo = mid + 1;
        }
    }
    index = lo;
    return false;
}

// The index must come from a FindName that just failed for the same name; another one would break
// the order that bisection relies on. The returned reference survives later growth of the vector,
// because records are held by pointer, and ends when the record is deleted.
TVariableListRecord &TVariableList::Insert(int index, const QString &aName)
{
    auto rec = std::make_unique<TVariableListRecord>();
    rec->Name = aName;
    return **FList.insert(FList.begin() + index, std::move(rec));
}

// An existing record takes over the new spelling of the name. Its place stays right because both
// spellings compare equal. Its Data pointer is kept.
bool TVariableList::SetValue(const QString &aName, const QString &aValue)
{
    int i;
    if (FindName(aName, i)) {
        FList[size_t(i)]->Name = aName;
        FList[size_t(i)]->Value = aValue;
    } else {
        Insert(i, aName).Value = aValue;
    }
    return true;
}

// Values are compared exactly, including case. When they are equal the old spelling of the name
// stays too, unlike in SetValue. A new name counts as modified even if its value is empty.
bool TVariableList::SetValueEx(const QString &aName, const QString &aValue, bool &modified)
{
    modified = false;
    int i;
    if (FindName(aName, i)) {
        TVariableListRecord &r = *FList[size_t(i)];
        modified = r.Value != aValue;
        if (modified) {
            r.Name = aName;
            r.Value = aValue;
        }
    } else {
        Insert(i, aName).Value = aValue;
        modified = true;
    }
    return true;
}

// A record created here has an empty Value; an existing one keeps its Value.
bool TVariableList::SetData(const QString &aName, void *aData)
{
    int i;
    if (FindName(aName, i)) {
        FList[size_t(i)]->Name = aName;
        FList[size_t(i)]->Data = aData;
    } else {
        Insert(i, aName).Data = aData;
    }
    return true;
}

bool TVariableList::SetValueAndData(const QString &aName, const QString &aValue, void *aData)
{
    int i;
    TVariableListRecord *r;
    if (FindName(aName, i)) {
        r = FList[size_t(i)].get();
        r->Name = aName;
    } else {
        r = &Insert(i, aName);
    }
    r->Value = aValue;
    r->Data = aData;
    return true;
}

bool TVariableList::SetValueByIndex(int index, const QString &aValue)
{
    if (!InRange(index))
        return false;
    FList[size_t(index)]->Value = aValue;
    return true;
}

bool TVariableList::SetValueAndDataByIndex(int index, const QString &aValue, void *aData)
{
    if (!InRange(index))
        return false;
    FList[size_t(index)]->Value = aValue;
    FList[size_t(index)]->Data = aData;
    return true;
}

// On a miss aValue is left untouched, so a default set beforehand survives.
bool TVariableList::GetValue(const QString &aName, QString &aValue) const
{
    int i;
    if (!FindName(aName, i))
        return false;
    aValue = FList[size_t(i)]->Value;
    return true;
}

bool TVariableList::GetData(const QString &aName, void *&aData) const
{
    int i;
    if (!FindName(aName, i))
        return false;
    aData = FList[size_t(i)]->Data;
    return true;
}

bool TVariableList::GetValueAndData(const QString &aName, QString &aValue, void *&aData) const
{
    int i;
    if (!FindName(aName, i))
        return false;
    aValue = FList[size_t(i)]->Value;
    aData = FList[size_t(i)]->Data;
    return true;
}

// On a miss index is still overwritten, with the insertion point and not with -1; check the result
// before using it.
bool TVariableList::GetValueEx(const QString &aName, QString &aValue, int &index) const
{
    if (!FindName(aName, index))
        return false;
    aValue = FList[size_t(index)]->Value;
    return true;
}

bool TVariableList::GetNameByIndex(int index, QString &aName) const
{
    if (!InRange(index))
        return false;
    aName = FList[size_t(index)]->Name;
    return true;
}

bool TVariableList::GetValueByIndex(int index, QString &aValue) const
{
    if (!InRange(index))
        return false;
    aValue = FList[size_t(index)]->Value;
    return true;
}

bool TVariableList::GetNameAndValueByIndex(int index, QString &aName, QString &aValue) const
{
    if (!InRange(index))
        return false;
    aName = FList[size_t(index)]->Name;
    aValue = FList[size_t(index)]->Value;
    return true;
}

bool TVariableList::GetAllByIndex(int index, QString &aName, QString &aValue, void *&aData) const
{
    if (!InRange(index))
        return false;
    aName = FList[size_t(index)]->Name;
    aValue = FList[size_t(index)]->Value;
    aData = FList[size_t(index)]->Data;
    return true;
}

bool TVariableList::GetDataByIndex(int index, void *&aData) const
{
    if (!InRange(index))
        return false;
    aData = FList[size_t(index)]->Data;
    return true;
}

// Copies the whole record, but the copied Data pointer still addresses the same caller-owned
// object.
bool TVariableList::GetItem(int index, TVariableListRecord &varRec) const
{
    if (!InRange(index))
        return false;
    varRec = *FList[size_t(index)];
    return true;
}

// Frees the record, not what its Data points to. Records behind it move down by one, so a loop
// that deletes should run from the end.
bool TVariableList::Delete(int index)
{
    if (!InRange(index))
        return false;
    FList.erase(FList.begin() + index);
    return true;
}

int TVariableList::IndexOf(const QString &aName) const
{
    int i;
    return FindName(aName, i) ? i : -1;
}

bool TVariableList::Remove(const QString &aName)
{
    const int i = IndexOf(aName);
    return i >= 0 && Delete(i);
}
