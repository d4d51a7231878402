// Windows paths and masks from templates, descriptors and listings: the checks, the splitting and the
// mask matcher must hold together on any text.
#include "FileAdapter.h"
#include "WinPath.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    const qsizetype split = text.indexOf(u'\n');
    const QString path = split < 0 ? text : text.left(split);
    const QString mask = split < 0 ? QString() : text.mid(split + 1);

    if (winpath::CheckRelativePath(path) == winpath::TPathProblem::None) {
        for (const QString &component : winpath::SplitComponents(path)) {
            if (component.isEmpty() || component == u"." || component == u".." || component.contains(u'\\') ||
                component.contains(u'/') || component.contains(u':') || winpath::HasControlChar(component))
                std::abort(); // a checked path must never name anything outside its root
        }
    }
    // A payload name in its one plain form is also a relative path, and every component is a Windows name.
    if (winpath::CheckConfinedPath(path) == winpath::TPathProblem::None) {
        if (winpath::CheckRelativePath(path) != winpath::TPathProblem::None || path.startsWith(u'\\'))
            std::abort();
        for (const QString &component : path.split(u'\\')) {
            if (!winpath::IsValidWindowsName(component))
                std::abort();
        }
    }
    const QString dotted = winpath::DottedPath(path);
    if (!dotted.startsWith(QStringLiteral(".\\")) || !dotted.endsWith(u'\\'))
        std::abort();
    winpath::ExtractFilePath(path);
    winpath::ExtractFileExt(path);
    winpath::CheckFileName(path);
    MatchesMask(path, mask);
    if (!MatchesMask(path, QStringLiteral("*.*")) && !path.isEmpty())
        std::abort();
    if (!path.isEmpty() && path.size() <= 255 && !path.contains(u'*') && !path.contains(u'?') &&
        !path.endsWith(u'.') && !MatchesMask(path, path))
        std::abort(); // a plain name matches itself
    return 0;
}
