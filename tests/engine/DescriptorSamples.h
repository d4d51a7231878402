#pragma once

#include <QByteArray>

namespace testsupport {

// A descriptor in the form the generator writes: header, [INFO], [DESCRIPTION], nested IF blocks,
// CREATEDIR and COPY blocks, CR LF line ends, no signature.
QByteArray SampleDescriptor();

} // namespace testsupport
