#pragma once

// The client-side TLS settings and the transfer layer every network client of the tool is built on.
#include "net/CurlRunner.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
