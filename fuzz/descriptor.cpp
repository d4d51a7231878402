#include "update/Descriptor.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/ScriptListing.h"
#include "update/UpdateConfig.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Appending a signature block, as signing does (after a line end when the text lacks one), must
// leave the signed part and its hash as they were and add exactly that block.
void RequireAppendKeepsSignedPart(const TUpdateDescriptor &descriptor)
{
    QByteArray text = descriptor.Script;
    if (!text.endsWith('\n') && !text.endsWith('\r'))
        text += "\r\n";
    TUpdateDescriptor before;
    QString error;
    if (!before.RefreshInfo(text, nullptr, nullptr, error))
        std::abort();
    if (before.DescriptorLines.isEmpty())
        return; // a descriptor with nothing but its header cannot be signed
    const QByteArray signature = before.ScriptHash.left(32);
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    text += BuildSignatureBlock(id, signature, QDateTime(QDate(2025, 9, 2), QTime(14, 5, 9, 7), Qt::UTC));
    TUpdateDescriptor after;
    if (!after.RefreshInfo(text, nullptr, nullptr, error) || after.SignedSize != before.SignedSize ||
        after.ScriptHash != before.ScriptHash || after.Signatures.size() != before.Signatures.size() + 1 ||
        after.DescriptorLines != before.DescriptorLines)
        std::abort();
    const TDescriptorSignature &added = after.Signatures.back();
    if (added.ID != id.toLatin1() || added.SignatureB64 != signature.toBase64())
        std::abort();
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
    const bool read = descriptor.RefreshInfo(text, &Keys(), &config, error);
    TNullSink sink;
    descriptor.ProcessScript(&sink, error);
    if (read)
        RequireAppendKeepsSignedPart(descriptor);
    return 0;
}
