// The log modules of the service model and of the configuration service.
#include "config/ConfigLog.h"

KV_DEFINE_LOG_MODULE(ServiceModelLib);
KV_DEFINE_LOG_MODULE(ConfigService);
