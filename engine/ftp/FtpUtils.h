#pragma once

// The FTP/FTPS client of the update server: TFTPClient, the cached remote tree (TFTPFolderInfo,
// TFTPFileInfo), the existence answers (TFTPBoolResult) and the listing readers.
#include "ftp/FtpClient.h"
#include "ftp/FtpEntries.h"
#include "ftp/FtpListing.h"
