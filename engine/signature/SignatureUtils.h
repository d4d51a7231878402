#pragma once

// Keys and signatures: the RSA key class with its key files, the signature blocks of update
// descriptors and the verification keys of the product server.
#include "signature/DescriptorSignature.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
