/*
 * Stores distinct byte arrays in insertion order and finds them through a second vector of
 * positions sorted by content. A lookup bisects that vector and reads the bytes to compare from
 * the first one. An add that finds nothing appends the bytes, then inserts their position where
 * the lookup ended, so both vectors grow together.
 */
#include "IndexedBytesList.h"

#include <algorithm>
#include <cstring>

void TIndexedBytesList::Clear()
{
    FList.clear();
    IndexList.clear();
}

void TIndexedBytesList::SetCapacity(int aCapacity)
{
    if (aCapacity > Count())
        FList.reserve(size_t(aCapacity));
}

QByteArray TIndexedBytesList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return FList[size_t(index)].Bytes;
}

int TIndexedBytesList::CompareContent(const char *a, int aCount, const QByteArray &b)
{
    // The common prefix decides first, the lengths only on a tie. With n at 0 memcmp is skipped,
    // so a null pointer with a zero count does no harm.
    const int n = std::min(aCount, int(b.size()));
    const int c = n > 0 ? std::memcmp(a, b.constData(), size_t(n)) : 0;
    if (c != 0)
        return c;
    return aCount == b.size() ? 0 : (aCount < b.size() ? -1 : 1);
}

// On a miss indexPos is the place that keeps IndexList sorted. Looking up "b" among "a" and "c"
// moves lo to 1, then hi to 0, and yields 1.
bool TIndexedBytesList::Find(const char *data, int count, int &indexPos) const
{
    int lo = 0, hi = int(IndexList.size()) - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int pos = IndexList[size_t(mid)];
        // An index entry that points outside the list counts as smaller than the given bytes.
        const int c = (pos < 0 || pos >= Count()) ? 1 : CompareContent(data, count, FList[size_t(pos)].Bytes);
        if (c < 0) {
            hi = mid - 1;
        } else if (c == 0) {
            indexPos = mid;
            return true;
        } else {
            lo = mid + 1;
        }
    }
    indexPos = lo;
    return false;
}

int TIndexedBytesList::IndexOf(const char *data, int count) const
{
    if (count < 0)
        count = 0;
    int i;
    return Find(data, count, i) ? IndexList[size_t(i)] : -1;
}

int TIndexedBytesList::AddEx(const char *data, int count, bool &alreadyPresent)
{
    if (count < 0)
        count = 0;
    alreadyPresent = false;
    // A repeat of the array added last is answered without a bisection.
    if (!FList.empty() && CompareContent(data, count, FList.back().Bytes) == 0) {
        alreadyPresent = true;
        return Count() - 1;
    }
    int i;
    if (Find(data, count, i)) {
        alreadyPresent = true;
        return IndexList[size_t(i)];
    }
    FList.emplace_back(data, count);
    const int pos = Count() - 1;
    IndexList.insert(IndexList.begin() + i, pos);
    return pos;
}

int TIndexedBytesList::Add(const QByteArray &bytes)
{
    bool present;
    return AddEx(bytes.constData(), int(bytes.size()), present);
}
