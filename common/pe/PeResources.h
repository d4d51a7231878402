#pragma once

#include <QByteArray>

class QIODevice;

// A small reader of Windows PE32 and PE32+ images (executables and libraries), just deep enough to find
// the resources the tool needs. Every offset, length and count taken from the image is checked against
// the structure that holds it and against the size of the image; anything out of range means "not found".
namespace pe {

// The largest version resource accepted. The root node of a version block is at most 64 KiB long;
// larger data cannot be a version resource.
inline constexpr qint64 MaxVersionResourceSize = 0x10000;

// Reads the data of the version resource (type RT_VERSION, its first name, its first language) from a
// PE image. Returns false when the image is not a PE image (a 16-bit NE file included), has no resource
// directory or no version resource, or when any structure on the way lies outside the image.
bool ReadVersionResource(QIODevice &Image, QByteArray &Block);

} // namespace pe
