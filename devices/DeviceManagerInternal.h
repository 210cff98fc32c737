#pragma once
// Shared by the sources of the device-manager library: its log module and the source names the
// per-source log settings use (DevNode, DevNodeCache, USBDevice, PrintUtil ...).
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

#define KV_DEVMGR_LOG_SOURCE_FILE(name)                              \
    namespace {                                                      \
    KvLogging::CLogSourceFile* KvThisLogSourceFile()                 \
    {                                                                \
        static KvLogging::CLogSourceFile s_sourceFile(name);         \
        return &s_sourceFile;                                        \
    }                                                                \
    }                                                                \
    static_assert(true, "")

// The trace of a device-manager operation.
#define KV_DEVMGR_LOG_FUNCTION(qualifiedName) KV_LOG_FUNCTION(&KvLogModule_DeviceManagerLib(), qualifiedName)
