#pragma once

#include <QString>

#include <memory>
#include <vector>

// A list of name/value pairs, each with a caller-owned data pointer, kept sorted by name and searched
// by bisection. Names compare as UTF-16 code units with only the ASCII letters folded to upper case.
struct TVariableListRecord
{
    QString Name;
    QString Value;
    void *Data = nullptr;
};

class TVariableList
{
public:
    // Name order of the list: negative, 0 or positive like strcmp.
    static int CompareNames(const QString &a, const QString &b);

    void Clear();
    int Count() const { return int(FList.size()); }

    bool FindName(const QString &aName, int &index) const;
    bool SetValue(const QString &aName, const QString &aValue);
    bool SetValueEx(const QString &aName, const QString &aValue, bool &modified);
    bool SetData(const QString &aName, void *aData);
    bool SetValueAndData(const QString &aName, const QString &aValue, void *aData);
    bool SetValueByIndex(int index, const QString &aValue);
    bool SetValueAndDataByIndex(int index, const QString &aValue, void *aData);

    bool GetValue(const QString &aName, QString &aValue) const;
    bool GetData(const QString &aName, void *&aData) const;
    bool GetValueAndData(const QString &aName, QString &aValue, void *&aData) const;
    bool GetValueEx(const QString &aName, QString &aValue, int &index) const;

    bool GetNameByIndex(int index, QString &aName) const;
    bool GetValueByIndex(int index, QString &aValue) const;
    bool GetNameAndValueByIndex(int index, QString &aName, QString &aValue) const;
    bool GetAllByIndex(int index, QString &aName, QString &aValue, void *&aData) const;
    bool GetDataByIndex(int index, void *&aData) const;
    bool GetItem(int index, TVariableListRecord &varRec) const;

    bool Delete(int index);
    int IndexOf(const QString &aName) const;
    bool Remove(const QString &aName);

private:
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    TVariableListRecord &Insert(int index, const QString &aName);

    std::vector<std::unique_ptr<TVariableListRecord>> FList;
};
