#pragma once

#include <QByteArray>

#include <vector>

// The holder of one array of a TIndexedBytesList: its own copy of the content.
class TBytesObj
{
public:
    // Copies count bytes from data (nothing when count is 0 or less).
    TBytesObj(const char *data, int count) : Bytes(count > 0 ? QByteArray(data, count) : QByteArray()) {}

    QByteArray Bytes;
};

// A de-duplicating list of byte arrays: positions follow insertion order and never change; a second
// index sorted by content finds an array by bisection. The zip writer keeps every distinct folder
// part of its entry names here once.
class TIndexedBytesList
{
public:
    void Clear();
    void SetCapacity(int aCapacity);
    int Count() const { return int(FList.size()); }

    // The stored array (implicitly shared); empty for a position out of range.
    QByteArray GetItem(int index) const;
    int IndexOf(const char *data, int count) const;
    int AddEx(const char *data, int count, bool &alreadyPresent);
    int Add(const QByteArray &bytes);

    // Content order: unsigned bytes, a prefix before the longer array.
    static int CompareContent(const char *a, int aCount, const QByteArray &b);

private:
    bool Find(const char *data, int count, int &indexPos) const;

    std::vector<TBytesObj> FList;
    std::vector<int> IndexList;
};
