#pragma once

// The product server's requests, the product configuration and the key text that verifies the
// verification-keys list.
#include "qxconfig/ConfigDocument.h"
#include "qxconfig/KeyText.h"
#include "qxconfig/QXVerify.h"
#include "qxconfig/ServerRequest.h"
