/*
 * Keeps a registry as trees of nodes in memory and answers the Reg... calls on them. Each call
 * enters through Locked, which takes the single store's mutex, so the TStore methods themselves
 * never lock. A handle number is looked up to a node and an access mask; a path is then walked by
 * Resolve, which also picks the 32-bit or 64-bit view, while value calls go through WithKey, which
 * checks the rights first. Rights are compared with the key's grant when it is opened, and
 * afterwards with the mask stored in the handle.
 */
#include "registry/RegistryStore.h"

#include "registry/MachineId.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace regstore {

namespace {

const QString RedirectionNode = QStringLiteral("Wow6432Node");

struct TValue
{
    QString Name;
    DWORD Type = REG_NONE;
    QByteArray Data;
};

// A parent owns its children through Keys, and open handles share that ownership. Parent is a
// plain pointer back up, so the two do not form a cycle; it is null for root keys and for deleted
// ones.
struct TNode
{
    QString Name;
    TNode *Parent = nullptr;
    std::vector<std::shared_ptr<TNode>> Keys; // kept sorted by name, letter case ignored
    std::vector<TValue> Values;               // in the order of creation
    // The most that an open of this key may ask for. Changing it does not alter handles that are
    // already open.
    REGSAM Granted = KEY_ALL_ACCESS;
    // The 32-bit view sees this key's subkeys below its redirection node (HKLM "SOFTWARE").
    bool Redirected = false;
    // Set when the key is deleted while handles may still hold the node, so that later calls
    // through them answer ERROR_KEY_DELETED.
    bool Deleted = false;
    uint64_t LastWriteTime = 0;
};

// Holding the node here keeps it in memory after its key is deleted, until the handle is closed.
// Access has no view bits; Open strips them.
struct THandle
{
    std::shared_ptr<TNode> Node;
    REGSAM Access = 0;
};

// The clock gives milliseconds, so times move in steps of 10000 units: 1 ms after the start of
// 1970 is 116444736000010000. Two changes within the same millisecond get equal times.
uint64_t Now()
{
    // 100-nanosecond steps between 1601-01-01 and 1970-01-01.
    constexpr uint64_t unixEpoch = 116444736000000000ull;
    return unixEpoch + static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 10000ull;
}

bool SameName(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

TNode *FindKey(const TNode &Parent, const QString &Name)
{
    for (const auto &key : Parent.Keys) {
        if (SameName(key->Name, Name))
            return key.get();
    }
    return nullptr;
}

// Turns a plain pointer from FindKey or AddKey back into the owning one, which a handle needs to
// keep the node alive.
std::shared_ptr<TNode> SharedKey(const TNode &Parent, const TNode *Child)
{
    for (const auto &key : Parent.Keys) {
        if (key.get() == Child)
            return key;
    }
    return {};
}

// Does not look for an existing key of that name, so callers must know it is absent. Inserting at
// the lower bound keeps Keys sorted, which gives RegEnumKeyEx its order.
TNode *AddKey(TNode &Parent, const QString &Name, REGSAM Granted)
{
    auto node = std::make_shared<TNode>();
    node->Name = Name;
    node->Parent = &Parent;
    node->Granted = Granted;
    node->LastWriteTime = Now();
    const auto pos = std::lower_bound(Parent.Keys.begin(), Parent.Keys.end(), Name,
                                      [](const std::shared_ptr<TNode> &key, const QString &name) {
                                          return key->Name.compare(name, Qt::CaseInsensitive) < 0;
                                      });
    // Taken before the move below empties node. It stays valid when the vector grows, because only
    // the owning pointers move, not the nodes.
    TNode *result = node.get();
    Parent.Keys.insert(pos, std::move(node));
    Parent.LastWriteTime = Now();
    return result;
}

// The pointer is good only until Values changes, since adding or erasing an element may move the
// others.
TValue *FindValue(TNode &Node, const QString &Name)
{
    for (TValue &value : Node.Values) {
        if (SameName(value.Name, Name))
            return &value;
    }
    return nullptr;
}

// Registry strings are stored with their terminator: "AB" becomes 6 bytes, two for each letter and
// two zeros.
QByteArray Utf16Z(const QString &Text)
{
    QByteArray data(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
    data.append(2, '\0');
    return data;
}

// Atomic because SetSimulatedWow64 writes it without taking the store's lock.
std::atomic<bool> SimulatedWow64{false};

class TStore
{
public:
    TStore() { Seed(); }

    // Also serves as the reset. FNextHandle is deliberately left alone: an old handle number then
    // matches nothing and gives ERROR_INVALID_HANDLE instead of reaching a newly opened key.
    void Seed()
    {
        FHandles.clear();
        FRoots.clear();
        for (const HKEY root :
             {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
            auto node = std::make_shared<TNode>();
            node->Granted = root == HKEY_CURRENT_USER ? KEY_ALL_ACCESS : KEY_READ;
            node->LastWriteTime = Now();
            FRoots[root] = node;
        }
        // A user without administrator rights may read the machine's keys but not change them.
        TNode &machine = *FRoots[HKEY_LOCAL_MACHINE];
        TNode *software = AddKey(machine, QStringLiteral("SOFTWARE"), KEY_READ);
        software->Redirected = true;
        TNode *microsoft = AddKey(*software, QStringLiteral("Microsoft"), KEY_READ);
        TNode *cryptography = AddKey(*microsoft, QStringLiteral("Cryptography"), KEY_READ);
        // Without a machine id no value is added, so a query for "MachineGuid" answers
        // ERROR_FILE_NOT_FOUND rather than an empty string.
        const QString guid = ReadMachineGuid();
        if (!guid.isEmpty())
            cryptography->Values.push_back({QStringLiteral("MachineGuid"), REG_SZ, Utf16Z(guid)});
        // The 32-bit programs' copy of the key carries no machine GUID.
        TNode *wow = AddKey(*software, RedirectionNode, KEY_READ);
        AddKey(*AddKey(*wow, QStringLiteral("Microsoft"), KEY_READ), QStringLiteral("Cryptography"),
               KEY_READ);
    }

    // Not recursive: work run by Locked must not call a public Reg... function, or the thread
    // would block on itself.
    std::mutex Mutex;

    // The node and access of a handle; a predefined root grants what its key grants.
    LSTATUS Lookup(HKEY Key, THandle &Handle)
    {
        // HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA get no node in Seed, so they fall through to
        // ERROR_INVALID_HANDLE.
        if (const auto root = FRoots.find(Key); root != FRoots.end()) {
            Handle = {root->second, root->second->Granted};
            return ERROR_SUCCESS;
        }
        const auto found = FHandles.find(Key);
        if (found == FHandles.end())
            return ERROR_INVALID_HANDLE;
        if (found->second.Node->Deleted)
            return ERROR_KEY_DELETED;
        Handle = found->second;
        return ERROR_SUCCESS;
    }

    // All bits of Needed must be present; having some of them is not enough.
    LSTATUS LookupWith(HKEY Key, REGSAM Needed, THandle &Handle)
    {
        const LSTATUS status = Lookup(Key, Handle);
        if (status != ERROR_SUCCESS)
            return status;
        return (Handle.Access & Needed) == Needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }

    // The 64-bit flag is tested first, so it wins when both are set. With neither, the process's
    // own view decides.
    static bool View32(REGSAM Desired)
    {
        if (Desired & KEY_WOW64_64KEY)
            return false;
        if (Desired & KEY_WOW64_32KEY)
            return true;
        return IsWow64Process();
    }

    // Next is the name about to be looked up below Node. A path that spells out the redirection
    // node is left alone; otherwise the 32-bit view would search for "Wow6432Node" inside itself.
    static TNode *Redirect(TNode *Node, bool View32, const QString &Next)
    {
        if (Node->Redirected && View32 && !SameName(Next, RedirectionNode)) {
            if (TNode *wow = FindKey(*Node, RedirectionNode))
                return wow;
        }
        return Node;
    }

    // One trailing "\" is dropped, so "A\" equals "A", and an empty path gives no parts, meaning
    // the start key itself. A leading or doubled "\" leaves an empty name and fails, as does a
    // name over 255 characters.
    static LSTATUS SplitPath(const QString &SubKey, QStringList &Parts)
    {
        Parts = SubKey.split(QLatin1Char('\\'));
        if (!Parts.isEmpty() && Parts.last().isEmpty())
            Parts.removeLast();
        for (const QString &part : Parts) {
            if (part.isEmpty() || part.size() > 255)
                return ERROR_BAD_PATHNAME;
        }
        return ERROR_SUCCESS;
    }

    // Walks SubKey from Start in the view of Desired; creates missing keys when Create is set.
    LSTATUS Resolve(const std::shared_ptr<TNode> &Start, const QString &SubKey, REGSAM Desired, bool Create,
                    std::shared_ptr<TNode> &Result, bool *Created)
    {
        // The whole path is checked before the walk, so a malformed one cannot leave some of its
        // keys created.
        QStringList parts;
        if (const LSTATUS status = SplitPath(SubKey, parts); status != ERROR_SUCCESS)
            return status;
        const bool view32 = View32(Desired);
        TNode *node = Start.get();
        bool created = false;
        for (const QString &part : parts) {
            // Redirection comes before the lookup. For "SOFTWARE\Microsoft" under
            // HKEY_LOCAL_MACHINE in the 32-bit view, "SOFTWARE" is found first, then the walk
            // steps to "Wow6432Node" and finds "Microsoft" there.
            node = Redirect(node, view32, part);
            TNode *child = FindKey(*node, part);
            if (!child) {
                if (!Create)
                    return ERROR_FILE_NOT_FOUND;
                if (!(node->Granted & KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                // New keys grant full access, so once one key of a path has been created, the rest
                // below it can be too.
                child = AddKey(*node, part, KEY_ALL_ACCESS);
                created = true;
            }
            node = child;
        }
        // Redirects the last key as well, so opening "SOFTWARE" alone in the 32-bit view yields
        // its "Wow6432Node". An empty path skips this and keeps the key the handle already refers
        // to.
        if (!parts.isEmpty())
            node = Redirect(node, view32, QString());
        if (Created)
            *Created = created;
        // A node other than Start was reached through some parent's Keys, so its Parent is set
        // here.
        Result = node == Start.get() ? Start : SharedKey(*node->Parent, node);
        return ERROR_SUCCESS;
    }

    // Each successful call makes a new handle, even for a key that is already open, and each needs
    // its own RegCloseKey.
    LSTATUS Open(HKEY Key, const QString &SubKey, REGSAM Desired, bool Create, HKEY &Result, bool *Created)
    {
        // Cleared first, so a failed open leaves 0 and not an earlier handle.
        Result = 0;
        THandle base;
        if (const LSTATUS status = Lookup(Key, base); status != ERROR_SUCCESS)
            return status;
        std::shared_ptr<TNode> node;
        if (const LSTATUS status = Resolve(base.Node, SubKey, Desired, Create, node, Created);
            status != ERROR_SUCCESS)
            return status;
        // View bits only steer the walk and are not rights; left in, they would fail the
        // comparison with Granted.
        const REGSAM wanted = Desired & ~KEY_WOW64_RES;
        // Asking for too much fails outright instead of being reduced: KEY_ALL_ACCESS on a key
        // that grants KEY_READ is denied.
        if ((wanted & node->Granted) != wanted)
            return ERROR_ACCESS_DENIED;
        FNextHandle += 4;
        FHandles[FNextHandle] = {node, wanted};
        Result = FNextHandle;
        return ERROR_SUCCESS;
    }

    // Closing a root does nothing and succeeds. Deleted is not checked, so a handle to a deleted
    // key can still be closed, which may free its node.
    LSTATUS Close(HKEY Key)
    {
        if (FRoots.count(Key))
            return ERROR_SUCCESS;
        return FHandles.erase(Key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    LSTATUS Delete(HKEY Key, const QString &SubKey, REGSAM View)
    {
        if (SubKey.isEmpty())
            return ERROR_INVALID_PARAMETER;
        THandle base;
        if (const LSTATUS status = Lookup(Key, base); status != ERROR_SUCCESS)
            return status;
        std::shared_ptr<TNode> node;
        if (const LSTATUS status = Resolve(base.Node, SubKey, View, false, node, nullptr);
            status != ERROR_SUCCESS)
            return status;
        // Refuses keys that still have subkeys and the redirected key itself. The right comes from
        // the key's own grant, not from the handle passed in.
        if (!node->Parent || !node->Keys.empty() || !(node->Granted & DELETE_ACCESS) || node->Redirected)
            return ERROR_ACCESS_DENIED;
        // The parent must be fetched before the pointer is cleared. The local node keeps the key
        // alive while the parent's entry is erased.
        TNode &parent = *node->Parent;
        node->Deleted = true;
        node->Parent = nullptr;
        std::erase_if(parent.Keys, [&](const std::shared_ptr<TNode> &key) { return key == node; });
        parent.LastWriteTime = Now();
        return ERROR_SUCCESS;
    }

    // Null for anything but a root that Seed created; ordinary handles are not accepted.
    std::shared_ptr<TNode> Root(HKEY Key) const
    {
        const auto found = FRoots.find(Key);
        return found == FRoots.end() ? nullptr : found->second;
    }

private:
    std::map<HKEY, std::shared_ptr<TNode>> FRoots;
    std::map<HKEY, THandle> FHandles;
    HKEY FNextHandle = 0x1000;
};

TStore &Store()
{
    // Built and seeded on the first registry call; the language makes this initialization safe
    // between threads.
    static TStore store;
    return store;
}

// Runs AWork on the store under its lock.
template <class TWork>
auto Locked(TWork AWork)
{
    TStore &store = Store();
    // Held until AWork has returned, so lookup, rights check and change form one step for other
    // threads.
    std::lock_guard lock(store.Mutex);
    return AWork(store);
}

// Runs AWork on the node of an open key under the store's lock, when the key's handle grants ANeeded.
template <class TWork>
LSTATUS WithKey(HKEY Key, REGSAM ANeeded, TWork AWork)
{
    return Locked([&](TStore &store) -> LSTATUS {
        THandle handle;
        if (const LSTATUS status = store.LookupWith(Key, ANeeded, handle); status != ERROR_SUCCESS)
            return status;
        return AWork(*handle.Node);
    });
}

} // namespace

LSTATUS RegOpenKeyEx(HKEY Key, const QString &SubKey, REGSAM Desired, HKEY &Result)
{
    return Locked([&](TStore &store) { return store.Open(Key, SubKey, Desired, false, Result, nullptr); });
}

LSTATUS RegCreateKeyEx(HKEY Key, const QString &SubKey, REGSAM Desired, HKEY &Result, bool *Created)
{
    return Locked([&](TStore &store) { return store.Open(Key, SubKey, Desired, true, Result, Created); });
}

LSTATUS RegCloseKey(HKEY Key)
{
    return Locked([&](TStore &store) { return store.Close(Key); });
}

LSTATUS RegFlushKey(HKEY Key)
{
    // The store keeps nothing on disk; the call only checks the handle.
    return Locked([&](TStore &store) {
        THandle handle;
        return store.Lookup(Key, handle);
    });
}

LSTATUS RegDeleteKey(HKEY Key, const QString &SubKey)
{
    // No view bits are passed, so the process's own view applies.
    return Locked([&](TStore &store) { return store.Delete(Key, SubKey, 0); });
}

LSTATUS RegDeleteKeyEx(HKEY Key, const QString &SubKey, REGSAM View)
{
    // Other bits of View are dropped and do not act as requested rights.
    return Locked([&](TStore &store) { return store.Delete(Key, SubKey, View & KEY_WOW64_RES); });
}

// Index counts in the current list. Deleting subkey 0 moves the next one to 0, so a caller that
// deletes while counting up skips keys; counting down avoids this.
LSTATUS RegEnumKeyEx(HKEY Key, DWORD Index, QString &Name)
{
    return WithKey(Key, KEY_ENUMERATE_SUB_KEYS, [&](const TNode &node) -> LSTATUS {
        if (Index >= node.Keys.size())
            return ERROR_NO_MORE_ITEMS;
        Name = node.Keys[Index]->Name;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValue(HKEY Key, DWORD Index, QString &Name)
{
    return WithKey(Key, KEY_QUERY_VALUE, [&](const TNode &node) -> LSTATUS {
        if (Index >= node.Values.size())
            return ERROR_NO_MORE_ITEMS;
        Name = node.Values[Index].Name;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryInfoKey(HKEY Key, TKeyInfo &Info)
{
    return WithKey(Key, KEY_QUERY_VALUE, [&](const TNode &node) -> LSTATUS {
        // Starts from zeros so that the maxima are right for a key without subkeys or values,
        // whatever Info held before.
        Info = TKeyInfo();
        Info.SubKeys = DWORD(node.Keys.size());
        for (const auto &key : node.Keys)
            Info.MaxSubKeyLen = std::max(Info.MaxSubKeyLen, DWORD(key->Name.size()));
        Info.Values = DWORD(node.Values.size());
        for (const TValue &value : node.Values) {
            Info.MaxValueNameLen = std::max(Info.MaxValueNameLen, DWORD(value.Name.size()));
            Info.MaxValueLen = std::max(Info.MaxValueLen, DWORD(value.Data.size()));
        }
        Info.LastWriteTime = node.LastWriteTime;
        return ERROR_SUCCESS;
    });
}

// Type and Data are written only on success; on failure they keep what the caller had in them.
LSTATUS RegQueryValueEx(HKEY Key, const QString &Name, DWORD &Type, QByteArray &Data)
{
    return WithKey(Key, KEY_QUERY_VALUE, [&](TNode &node) -> LSTATUS {
        const TValue *value = FindValue(node, Name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        Type = value->Type;
        Data = value->Data;
        return ERROR_SUCCESS;
    });
}

// Overwriting keeps the value's place in the order and the spelling of its first name: writing
// "name" over "Name" still lists "Name". Data is copied as given, without checking that its size
// fits Type.
LSTATUS RegSetValueEx(HKEY Key, const QString &Name, DWORD Type, QByteArrayView Data)
{
    return WithKey(Key, KEY_SET_VALUE, [&](TNode &node) -> LSTATUS {
        if (TValue *value = FindValue(node, Name)) {
            value->Type = Type;
            value->Data = Data.toByteArray();
        } else {
            node.Values.push_back({Name, Type, Data.toByteArray()});
        }
        node.LastWriteTime = Now();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY Key, const QString &Name)
{
    return WithKey(Key, KEY_SET_VALUE, [&](TNode &node) -> LSTATUS {
        const auto erased =
            std::erase_if(node.Values, [&](const TValue &value) { return SameName(value.Name, Name); });
        if (!erased)
            return ERROR_FILE_NOT_FOUND;
        // Reached only when something was erased, so a failed delete leaves the key's time
        // unchanged.
        node.LastWriteTime = Now();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegConnectRegistry(const QString &, HKEY, HKEY &Result)
{
    Result = 0;
    return ERROR_NOT_SUPPORTED;
}

LSTATUS RegLoadKey(HKEY, const QString &, const QString &)
{
    return ERROR_NOT_SUPPORTED;
}

LSTATUS RegUnLoadKey(HKEY, const QString &)
{
    return ERROR_NOT_SUPPORTED;
}

LSTATUS RegSaveKey(HKEY, const QString &)
{
    return ERROR_NOT_SUPPORTED;
}

LSTATUS RegRestoreKey(HKEY, const QString &, DWORD)
{
    return ERROR_NOT_SUPPORTED;
}

LSTATUS RegReplaceKey(HKEY, const QString &, const QString &, const QString &)
{
    return ERROR_NOT_SUPPORTED;
}

QString FormatMessage(LSTATUS Code)
{
    switch (Code) {
    case ERROR_SUCCESS:
        return QString();
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("The system cannot find the file specified.");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Access is denied.");
    case ERROR_INVALID_HANDLE:
        return QStringLiteral("The handle is invalid.");
    case ERROR_NOT_SUPPORTED:
        return QStringLiteral("The request is not supported.");
    case ERROR_INVALID_PARAMETER:
        return QStringLiteral("The parameter is incorrect.");
    case ERROR_BAD_PATHNAME:
        return QStringLiteral("The specified path is invalid.");
    case ERROR_NO_MORE_ITEMS:
        return QStringLiteral("No more data is available.");
    case ERROR_KEY_DELETED:
        return QStringLiteral(
            "Illegal operation attempted on a registry key that has been marked for deletion.");
    // Codes without a text here still give something readable, such as "System error 1234."
    default:
        return QStringLiteral("System error %1.").arg(Code);
    }
}

bool IsWow64Process()
{
    return SimulatedWow64.load();
}

bool SetKeyGrantedAccess(HKEY Root, const QString &Path, REGSAM Granted)
{
    return Locked([&](TStore &store) {
        const std::shared_ptr<TNode> root = store.Root(Root);
        if (!root)
            return false;
        std::shared_ptr<TNode> node;
        // Uses the 64-bit view whatever the process simulates, so the 32-bit copy of a key is
        // reached only by naming "Wow6432Node" in Path. An empty Path means the root itself.
        if (store.Resolve(root, Path, KEY_WOW64_64KEY, false, node, nullptr) != ERROR_SUCCESS)
            return false;
        // Handles already open keep their access, but a predefined root takes up its new grant on
        // the next call, as Lookup reads it each time.
        node->Granted = Granted & ~KEY_WOW64_RES;
        return true;
    });
}

// The simulated WOW64 setting lies outside the store and survives a reset.
void ResetStore()
{
    Locked([](TStore &store) { store.Seed(); });
}

// Affects paths resolved from now on; open handles stay on the keys they were opened with.
void SetSimulatedWow64(bool Value)
{
    SimulatedWow64 = Value;
}

} // namespace regstore
