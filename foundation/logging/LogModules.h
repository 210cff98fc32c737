#pragma once
// The log modules of the program and the user-interface library (registry subkey names under the
// program's key). Each is defined by its library with KV_DEFINE_LOG_MODULE(Name) in one .cpp.
#include "foundation/logging/LogModule.h"

KV_DECLARE_LOG_MODULE(Tessaro);
KV_DECLARE_LOG_MODULE(Utils);
KV_DECLARE_LOG_MODULE(BusinessLogicLib);
KV_DECLARE_LOG_MODULE(DeviceManagerLib);
KV_DECLARE_LOG_MODULE(DiscoveryLib);
KV_DECLARE_LOG_MODULE(IOAbstraction);
KV_DECLARE_LOG_MODULE(IONetwork);
KV_DECLARE_LOG_MODULE(IOCommon);
KV_DECLARE_LOG_MODULE(IOStub);
KV_DECLARE_LOG_MODULE(IOUSB);
KV_DECLARE_LOG_MODULE(HTTPClientLib);
KV_DECLARE_LOG_MODULE(VedraCommon);
KV_DECLARE_LOG_MODULE(ServiceModelLib);
KV_DECLARE_LOG_MODULE(ConfigService);
KV_DECLARE_LOG_MODULE(VEDRA_Config);
