#pragma once

#include "Config.h"

#include <QByteArray>
#include <QString>

class TQXRequestAbort;

// The update configuration ("/varquexupdatecnf" on the product server): where and how updates are
// published, from where clients update, and how many valid signatures an update needs. It is not signed;
// the TLS connection to the product server vouches for it.
//
//   QX update configuration ver #1.00
//   UpdateAddressForVarquex = ...
//   UploadFtpsAddressForVarquexUpdatesCreator = ...
//   ServerFtpsMode = passive
//   ServerFtpsDefaultPath = ...
//   MinUpdateScriptSignatures = 2
//
// Lines are trimmed; empty lines and lines that begin with "*", "#" or "//" are comments; keys ignore case.

inline constexpr const char *UpdateConfigurationHeader = "QX update configuration ver #1.00";
inline constexpr const char *UpdateConfigurationPath = "/varquexupdatecnf";

class TQXUpdateConfiguration
{
public:
    static constexpr const char *NotDownloadedText = "Update configuration is not downloaded";
    static constexpr const char *EmptyStreamText = "Empty update configuration stream";
    static constexpr const char *InvalidStreamText = "Invalid update configuration stream";
    static constexpr const char *InvalidContentText = "Invalid update configuration content";
    static constexpr const char *InvalidHeaderText = "Invalid update configuration header";

    // The product-server address the configuration came from; empty unless the last download succeeded.
    QString QXServer;
    // Empty after a successful download, otherwise why there is no configuration.
    QString DownloadError;
    QString UpdateURL;
    QString FtpServer;
    QString FtpMode;
    QString FtpDefaultPath;
    QString MinUpdateScriptSignatures;

    TQXUpdateConfiguration();

    // Empties the values and QXServer; DownloadError becomes NotDownloadedText.
    void Clear();

    // Downloads and reads the configuration of the product server through the attempts of the product-server
    // request. On failure the object is cleared and DownloadError and ErrorDesc say why; after a success
    // ErrorDesc may still hold an earlier attempt's reason (judge by the result). AAbort, when given, lets
    // the caller's event loop stop the download.
    bool Download(const TServerSettings &AQXServer, QString &ErrorDesc, TQXRequestAbort *AAbort = nullptr);

    // Reads the document's values (QXServer and DownloadError stay as they are). False with
    // InvalidContentText or InvalidHeaderText, and then no value is set.
    bool ReadDocument(const QByteArray &AText, QString &ErrorDesc);

    // The minimum number of valid signatures an update needs, read one way for activation and for every
    // report of a descriptor, so that a report never says an update is fine that activation refuses: 0 (no
    // minimum) when the value is absent or empty, the number when it is a whole number from 0 to 2147483647
    // in decimal digits. Anything else ("two", "2.0", "-1", "+2", " 2", a number out of range) is refused
    // with the reason, so that a typo in the vendor's policy never switches the check off.
    bool GetMinUpdateScriptSignatures(int &AMinimum, QString &ErrorDesc) const;
};
