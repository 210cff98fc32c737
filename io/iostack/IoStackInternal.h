#pragma once
// Shared by the sources of the connection library: its log modules and source-file names.
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

// Names this source file for the per-source-file log settings (the names the settings use, which
// differ from the file names).
#define KV_IO_LOG_SOURCE_FILE(name) KV_LOG_SOURCE_FILE_NAMED(name)
