#include "qxconfig/QXConfigUtils.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The product configuration: the entry reader, the whole document, and the key text built from whatever
// REGPUBLICKEY value it holds (imported and used for a verification).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype p = 0;
    QByteArray key, value;
    while (ReadConfigPair(text, p, key, value)) {
    }
    TQXConfigValues values;
    quint8 status = 0;
    ParseQXConfig(text, QByteArray(), values, status);
    TQXConfig config;
    BuildSshRsaKeyText(values.RegPublicKeyModulus, values.RegPublicKeyExponent,
                       config.VerifyQXSignatureKeyData);
    QString error;
    VerifyHashWithQXKey(QByteArray(64, 'h'), values.CompanyX, config, error);
    GetQXVerifyKey(text, QByteArray(), config);
    return 0;
}
