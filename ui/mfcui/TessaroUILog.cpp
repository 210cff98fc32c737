/*
 * Defines the log module that the header declares for this library.
 */
#include "ui/mfcui/TessaroUILog.h"

KV_DEFINE_LOG_MODULE(TessaroUI);
