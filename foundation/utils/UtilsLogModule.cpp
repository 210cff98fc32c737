// The "Utils" trace log module of the shared utilities.
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(Utils);
