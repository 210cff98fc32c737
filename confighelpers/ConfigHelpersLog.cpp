// The log module of the configuration helpers.
#include "confighelpers/ConfigHelpersLog.h"

KV_DEFINE_LOG_MODULE(VEDRA_Config);
