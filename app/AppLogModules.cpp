// The trace log modules of the business-logic framework and of the update application.
#include "foundation/logging/LogModules.h"

KV_DEFINE_LOG_MODULE(BusinessLogicLib);
KV_DEFINE_LOG_MODULE(Tessaro);
