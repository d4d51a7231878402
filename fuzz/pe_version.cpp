// Feeds arbitrary bytes to the PE reader (as a whole image) and to the version-block walker (as a block).
#include "JclFileUtilsLite.h"
#include "pe/PeResources.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QBuffer image(&bytes);
    image.open(QIODevice::ReadOnly);
    QByteArray block;
    QString error;
    if (pe::ReadVersionResource(image, block)) {
        if (auto info = TJclFileVersionInfo::Attach(block.constData(), block.size(), error))
            (void)info->BinFileVersion();
    }
    if (auto info = TJclFileVersionInfo::Attach(bytes.constData(), bytes.size(), error)) {
        (void)info->GetFileVersion();
        (void)info->FileVersionBuild();
        for (int i = 0; i < info->LanguageCount(); ++i)
            info->SetLanguageIndex(i, error);
        (void)info->TranslationMatchesLanguages(false);
    }
    return 0;
}
