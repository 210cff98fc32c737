// The log module of the HTTP client library.
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(HTTPClientLib);
