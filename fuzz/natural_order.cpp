// Names from folder listings and paths typed by the operator: the natural order must be a total order whose
// sort keys agree with it, and a normalised item ID must stay as it is when normalised again.
#include "ShellCtrls/ItemIdLists.h"
#include "ShellCtrls/NaturalOrder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    const qsizetype split = text.indexOf(u'\n');
    const QString a = split < 0 ? text : text.left(split);
    const QString b = split < 0 ? QString() : text.mid(split + 1);

    const int ab = NaturalCompareText(a, b);
    if (ab != -NaturalCompareText(b, a) || (ab == 0) != (a == b) || NaturalCompareText(a, a) != 0)
        std::abort();
    const int byKey = CompareSortKeys(NaturalSortKey(a), NaturalSortKey(b));
    if (byKey != 0 && (byKey < 0) != (ab < 0))
        std::abort();
    // The prefixes the sort compares first agree with the whole keys.
    const int byPrefix = std::memcmp(TSortKeyPrefix(NaturalSortKey(a)).Bytes,
                                     TSortKeyPrefix(NaturalSortKey(b)).Bytes, sizeof(TSortKeyPrefix::Bytes));
    if (byPrefix != 0 && (byPrefix < 0) != (byKey < 0))
        std::abort();

    TItemID id;
    if (TryPathToID(a, id)) {
        TItemID again;
        if (!TryPathToID(id, again) || again != id || !id.startsWith(u'/') ||
            (id.size() > 1 && id.endsWith(u'/')))
            std::abort();
        // The parent chain ends at the desktop, one item shorter each time.
        const QStringList ancestors = PidlAncestorList(id);
        if (ancestors.size() != PidlItemCount(id) || !ancestors.first().isEmpty())
            std::abort();
        if (JoinPidls(StripLastPidlItem(id), CloneLastPidlItem(id)) != id)
            std::abort();
    }
    return 0;
}
