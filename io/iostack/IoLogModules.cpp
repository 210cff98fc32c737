// The log modules of the connection library (the USB connection defines its own, IOUSB).
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(IOAbstraction);
KV_DEFINE_LOG_MODULE(IONetwork);
KV_DEFINE_LOG_MODULE(IOCommon);
KV_DEFINE_LOG_MODULE(IOStub);
