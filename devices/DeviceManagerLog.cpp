// The log module of the device-manager library (one definition for every source of this folder).
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(DeviceManagerLib);
