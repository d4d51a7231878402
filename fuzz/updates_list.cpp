#include "update/DescriptorList.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The updates list of an FTP updates folder; every list read is also written back and read again, which
// must succeed whenever the first read got past its update lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    TUpdateDescriptorList list;
    QString error;
    bool fatal = true;
    list.ReadUpdateslist(text, QStringLiteral("updateslist"), error, fatal);
    for (int i = 0; i < list.Count(); ++i) {
        const TUpdateDescriptorListItem *item = list.GetItem(i);
        if (item->LineOffset < 0 || item->LineLength < 1 ||
            item->LineOffset + item->LineLength > list.Updates.size())
            __builtin_trap();
        item->FormatForWrite();
    }
    if (!fatal) {
        TUpdateDescriptorList again;
        if (!again.ReadUpdateslist(TUpdateDescriptorList::FormatUpdateslistForWrite(list.Updates),
                                   QStringLiteral("updateslist"), error, fatal) ||
            again.Count() != list.Count())
            __builtin_trap();
    }
    return 0;
}
