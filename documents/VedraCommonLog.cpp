// The log module of the device document layer.
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(VedraCommon);
