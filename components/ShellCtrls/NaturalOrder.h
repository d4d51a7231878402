#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <vector>

// The order in which the views list names, as people read them: letters compare without regard to case and
// runs of digits compare by their value, so "file2" comes before "file10" and "File1" beside "file1". Names
// that are equal so far are told apart by fewer leading zeros first, then by plain code-unit order, so the
// order is total and only equal names compare equal. Negative, zero or positive as for strcmp.
int NaturalCompareText(QStringView A, QStringView B);

// A key whose plain code-unit order is the natural order of the names, so a long list is sorted with cheap
// comparisons: letters folded, each run of digits as a marker, its length and its digits without leading
// zeros. Names with equal keys still need NaturalCompareText to tell them apart.
QString NaturalSortKey(QStringView AName);

// Plain code-unit order of two sort keys.
int CompareSortKeys(const QString &A, const QString &B);

// The first units of a sort key in an order that memcmp keeps (most significant byte first), so most
// comparisons of a sort never leave the array being sorted.
struct TSortKeyPrefix
{
    static constexpr int Units = 12;
    unsigned char Bytes[Units * 2];
    explicit TSortKeyPrefix(const QString &AKey);
};

// Sorts AItems by AGroup(item) (smaller first) and, within a group, by the natural order of AName(item).
template <class T, class TGroup, class TName>
void NaturalSort(std::vector<T> &AItems, TGroup AGroup, TName AName)
{
    struct TKey
    {
        int Group;
        TSortKeyPrefix Prefix;
        QString Key;
        size_t Index;
    };
    std::vector<TKey> keys;
    keys.reserve(AItems.size());
    for (size_t i = 0; i < AItems.size(); ++i) {
        QString key = NaturalSortKey(AName(AItems[i]));
        const TSortKeyPrefix prefix(key);
        keys.push_back(TKey{AGroup(AItems[i]), prefix, std::move(key), i});
    }
    std::sort(keys.begin(), keys.end(), [&AItems, &AName](const TKey &a, const TKey &b) {
        if (a.Group != b.Group)
            return a.Group < b.Group;
        const int byPrefix = std::memcmp(a.Prefix.Bytes, b.Prefix.Bytes, sizeof a.Prefix.Bytes);
        if (byPrefix != 0)
            return byPrefix < 0;
        const int byKey = CompareSortKeys(a.Key, b.Key);
        if (byKey != 0)
            return byKey < 0;
        return NaturalCompareText(AName(AItems[a.Index]), AName(AItems[b.Index])) < 0;
    });
    std::vector<T> sorted;
    sorted.reserve(AItems.size());
    for (const TKey &key : keys)
        sorted.push_back(std::move(AItems[key.Index]));
    AItems = std::move(sorted);
}
