#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reading Windows icon files (".ico") into pictures with alpha. Of the file's images the largest is taken,
// the one with the most colours among those. Images stored as PNG keep their alpha. Bitmap images take
// their transparency from the icon's mask: an image without an alpha channel is opaque exactly where the
// mask says so, and a 32-bit image whose alpha is 0 where the mask says opaque is made opaque there (old
// icons carry an empty alpha channel).

// True when the data starts like an icon file.
bool IsIconFileData(const QByteArray &AData);
// The picture of the icon file, in ARGB32 (not premultiplied). False with the reason for damaged data or an
// image kind that is not read (compressed or 16-bit bitmaps).
bool ReadIconFile(const QByteArray &AData, QImage &AImage, QString &ErrorDesc);
