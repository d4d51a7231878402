/*
 * Checks two containers that search by content. The variable list keeps its records sorted by name
 * with ASCII case ignored, so an index is only good until a name is added or removed. The byte
 * list stores each distinct byte string once and numbers the strings in the order they arrived,
 * whatever their sort order.
 */
#include "zip/IndexedBytesList.h"
#include "zip/VariableList.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(VariableList, NamesIgnoreAsciiCaseOnlyAndTakeTheLatestSpelling)
{
    TVariableList l;
    int idx = -1;
    EXPECT_FALSE(l.FindName("x", idx));
    // A failed search still sets the index to the place where the name would go, here 0 in an
    // empty list.
    EXPECT_EQ(idx, 0);
    l.SetValue("PATH", "1");
    l.SetValue("path", "2");
    ASSERT_EQ(l.Count(), 1);
    QString name, value;
    ASSERT_TRUE(l.GetNameAndValueByIndex(0, name, value));
    EXPECT_EQ(name, "path");
    EXPECT_EQ(value, "2");
    l.SetValue(QString::fromUtf8("čas"), "a");
    // Only ASCII letters are folded, so č and Č make two separate names.
    l.SetValue(QString::fromUtf8("ČAS"), "b");
    EXPECT_EQ(l.Count(), 3);
}

TEST(VariableList, KeptSortedInNameOrder)
{
    TVariableList l;
    for (const char *n : {"b", "abc", "AB", "_x", "a"})
        l.SetValue(n, n);
    QStringList names;
    for (int i = 0; i < l.Count(); ++i) {
        QString n;
        l.GetNameByIndex(i, n);
        names << n;
    }
    // '_' (0x5F) sorts after the upper-case letters.
    EXPECT_EQ(names, QStringList({"a", "AB", "abc", "b", "_x"}));
    EXPECT_EQ(l.IndexOf("ABC"), 2);
    EXPECT_TRUE(l.Remove("Ab"));
    EXPECT_EQ(l.IndexOf("ab"), -1);
}

TEST(VariableList, SetValueExReportsRealChangesOnly)
{
    TVariableList l;
    bool modified = false;
    l.SetValueEx("Key", "Value", modified);
    EXPECT_TRUE(modified);
    // The same value under another spelling is no change, so even the stored name stays "Key".
    // Values are compared with case, so "value" below counts as a change and brings the new
    // spelling with it.
    l.SetValueEx("KEY", "Value", modified);
    EXPECT_FALSE(modified);
    QString name;
    l.GetNameByIndex(0, name);
    EXPECT_EQ(name, "Key");
    l.SetValueEx("KEY", "value", modified);
    EXPECT_TRUE(modified);
    l.GetNameByIndex(0, name);
    EXPECT_EQ(name, "KEY");
}

TEST(VariableList, DataAndOutOfRangeRequests)
{
    TVariableList l;
    int tag = 5;
    // Setting data for an unknown name creates the record with an empty value. Only the pointer is
    // kept, so the target has to outlive its use.
    l.SetData("d", &tag);
    QString value = "untouched";
    void *data = nullptr;
    ASSERT_TRUE(l.GetValueAndData("D", value, data));
    EXPECT_EQ(value, "");
    EXPECT_EQ(data, &tag);
    l.SetValue("d", "v");
    ASSERT_TRUE(l.GetData("d", data));
    EXPECT_EQ(data, &tag);
    value = "untouched";
    int idx = -1;
    EXPECT_FALSE(l.GetValueEx("e", value, idx));
    EXPECT_EQ(value, "untouched");
    // "e" would follow "d", hence position 1, and the value passed in is left alone.
    EXPECT_EQ(idx, 1);
    for (int bad : {-1, l.Count()}) {
        EXPECT_FALSE(l.SetValueByIndex(bad, "x"));
        EXPECT_FALSE(l.SetValueAndDataByIndex(bad, "x", nullptr));
        EXPECT_FALSE(l.Delete(bad));
        TVariableListRecord r;
        EXPECT_FALSE(l.GetItem(bad, r));
    }
    EXPECT_EQ(l.Count(), 1);
    TVariableListRecord r;
    ASSERT_TRUE(l.GetItem(0, r));
    EXPECT_EQ(r.Value, "v");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(IndexedBytesList, DeduplicatesAndKeepsInsertionPositions)
{
    TIndexedBytesList l;
    bool present = true;
    EXPECT_EQ(l.AddEx("b", 1, present), 0);
    EXPECT_FALSE(present);
    EXPECT_EQ(l.AddEx("abc", 3, present), 1);
    EXPECT_EQ(l.AddEx("ab", 2, present), 2);
    // An empty string is an item like any other: it gets position 3 and is found there the second
    // time.
    EXPECT_EQ(l.AddEx("", 0, present), 3);
    EXPECT_FALSE(present);
    EXPECT_EQ(l.AddEx("abc", 3, present), 1);
    EXPECT_TRUE(present);
    EXPECT_EQ(l.AddEx("", 0, present), 3);
    EXPECT_TRUE(present);
    EXPECT_EQ(l.Add(QByteArray("\xFF", 1)), 4);
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(l.IndexOf("ab", 2), 2);
    EXPECT_EQ(l.IndexOf("a", 1), -1);
    EXPECT_EQ(l.GetItem(1), QByteArray("abc"));
    // An index out of range also gives empty bytes, so the result alone does not tell it from a
    // stored empty item.
    EXPECT_TRUE(l.GetItem(9).isEmpty());
    EXPECT_LT(TIndexedBytesList::CompareContent("ab", 2, "abc"), 0);
    EXPECT_LT(TIndexedBytesList::CompareContent("abc", 3, "b"), 0);
    // Bytes compare as unsigned: 0x80 is 128 and comes after "a", which is 97. As signed values
    // they would sort the other way round.
    EXPECT_GT(TIndexedBytesList::CompareContent("\x80", 1, "a"), 0);
}

TEST(IndexedBytesList, BytesObjHoldsItsOwnCopy)
{
    char source[] = "abc";
    const TBytesObj obj(source, 3);
    source[0] = 'x';
    EXPECT_EQ(obj.Bytes, QByteArray("abc"));
    EXPECT_TRUE(TBytesObj(source, 0).Bytes.isEmpty());
    EXPECT_TRUE(TBytesObj(source, -4).Bytes.isEmpty());
    // The list stores copies too: changing the caller's bytes later changes nothing in it.
    TIndexedBytesList l;
    EXPECT_EQ(l.Add(QByteArray(source, 3)), 0);
    source[0] = 'y';
    // The array already read "xbc" when it was added, so that is what the list must still hold.
    EXPECT_EQ(l.IndexOf("xbc", 3), 0);
    EXPECT_EQ(l.GetItem(0), QByteArray("xbc"));
}
