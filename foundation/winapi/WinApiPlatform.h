// The Windows headers behind every wrapper family, in one fixed order.
//
// Many operations are named after Windows functions whose names the headers turn
// into macros (CreateFile -> CreateFileW, EnumProcesses -> K32EnumProcesses).
// Every family header includes this file first, so each translation unit that
// sees an interface sees the same macros, and callers and implementations agree
// on the spelling of every operation.
#pragma once

// Take the process-status functions from psapi.dll rather than from the K32
// aliases in kernel32 that exist only from Windows 7 on.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 1
#endif

// Winsock 2 must come before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <process.h>
#include <psapi.h>
#include <winspool.h>
#include <shellapi.h>
#include <shlobj.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <wincrypt.h>
#include <sddl.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <secext.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <msxml2.h>
#include <winusb.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The kernel family has an operation named CopyMemory; the headers define that
// name as a function-like macro around memcpy, which would swallow the
// declaration and every call of the operation.
#ifdef CopyMemory
#undef CopyMemory
#endif

// setupapi.h spells the type of SetupLogError's severity as a macro, which
// rewrites every other use of that common word (GoogleMock's log severity among them).
#ifdef LogSeverity
#undef LogSeverity
#endif

// Not declared by every SDK, exported by setupapi.dll since Windows 2000.
extern "C" DWORD WINAPI CMP_WaitNoPendingInstallEvents(DWORD dwTimeout);
