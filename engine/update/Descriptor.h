#pragma once

#include "signature/DescriptorSignature.h"
#include "update/SrcFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TScKey;
class TUpdateVerifyKeys;
class TQXUpdateConfiguration;
class TScriptListingSink;

// One update descriptor (the file "script" of an update folder): its bytes, the signed part and its
// update hash, the info and description it carries, the lines of its update script and its signature
// blocks with their check results.
class TUpdateDescriptor
{
public:
    static constexpr const char *NoSignaturesText = "No signatures";
    // In front of the reason why the update configuration's minimum of signatures cannot be read.
    static constexpr const char *MinimumNotKnownText = "The minimum number of signatures is not known: ";

    TUpdateDescriptor() = default;
    TUpdateDescriptor(const TUpdateDescriptor &) = delete;
    TUpdateDescriptor &operator=(const TUpdateDescriptor &) = delete;

    QByteArray Script; // the whole descriptor, signature blocks included, up to its first zero byte
    qsizetype SignedSize = 0;
    QByteArray ScriptHash; // update hash of the signed part; empty until computed
    TDescriptorSignatures Signatures;
    QString UpdateName;
    QString UpdateDesc;
    QString UpdateID;
    QString Timestamp;
    QStringList DescriptorLines; // lines of the signed part after the header line, as read
    TSrcFilesList FilesList;     // payload files of the COPY blocks, filled by ProcessScript
    QString ErrorRefresh;
    QString ErrorProcess;
    QString ErrorSignatures;
    QString SignaturesVerifyServer;
    int SignaturesRequiredCount = 0;

    void Clear();
    // Takes the descriptor's bytes apart and checks its signatures with the keys and configuration
    // given (either may be null).
    bool RefreshInfo(const QByteArray &AScript, const TUpdateVerifyKeys *AUpdateVerifyKeys,
                     const TQXUpdateConfiguration *AUpdateConfiguration, QString &ErrorDesc);

    void CheckSignature(const TUpdateVerifyKeys *AUpdateVerifyKeys, int AIndex);
    void CheckSignatures(const TUpdateVerifyKeys *AUpdateVerifyKeys,
                         const TQXUpdateConfiguration *AUpdateConfiguration);
    // Signatures that checked valid. Blocks sharing an ID never count, and keys sharing a modulus count once
    // (the later blocks are marked).
    int ValidSignaturesCount() const;

    // Signs the descriptor's update hash with a private key and appends the signature block, then reads
    // the descriptor again. A descriptor without a final line end gets CR LF first. A key whose ID already
    // signed the descriptor is refused: a second block of one ID would void both.
    bool AddSignature(const TScKey &AKey, const QDateTime &ATimestamp,
                      const TUpdateVerifyKeys *AUpdateVerifyKeys,
                      const TQXUpdateConfiguration *AUpdateConfiguration, QString &ErrorDesc);

    // Checks the update script over DescriptorLines and fills FilesList; with a listing sink, prints
    // the coloured listing into it (ScriptValidator.cpp).
    bool ProcessScript(TScriptListingSink *AMemo, QString &ErrorDesc);
};
