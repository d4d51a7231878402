#include "update/Descriptor.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/ScriptListing.h"
#include "update/UpdateConfig.h"

#include <cstddef>
#include <cstdint>

namespace {

class TNullSink : public TScriptListingSink
{
public:
    void AddText(const QString &, const TRichEditFontAttr &) override {}
};

// One known key, so that signature blocks naming it reach the RSA check.
const TUpdateVerifyKeys &Keys()
{
    static TUpdateVerifyKeys keys;
    static bool ready = false;
    if (!ready) {
        ready = true;
        TScKey key;
        QString error;
        if (key.Generate(1024, error))
            keys.AddKey(QString::fromLatin1(key.ExportOpenSshPublicLine(QString()).toBase64()), "fuzz",
                        error);
        keys.DownloadError.clear();
    }
    return keys;
}

} // namespace

// The descriptor reader with its signature checks, then the update-script checker over what was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    TQXUpdateConfiguration config;
    config.MinUpdateScriptSignatures = QStringLiteral("2");
    TUpdateDescriptor descriptor;
    QString error;
    descriptor.RefreshInfo(text, &Keys(), &config, error);
    TNullSink sink;
    descriptor.ProcessScript(&sink, error);
    return 0;
}
