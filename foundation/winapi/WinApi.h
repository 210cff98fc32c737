// Every Windows API wrapper family and its global pointer.
#pragma once

#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/SpoolerApi.h"
#include "foundation/winapi/ShellApi.h"
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/UserApi.h"
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/SetupApi.h"
#include "foundation/winapi/MsXmlApi.h"
#include "foundation/winapi/WinSockApi.h"
#include "foundation/winapi/IPHelperApi.h"
#include "foundation/winapi/WinUsbApi.h"
#include "foundation/winapi/CryptApi.h"
#include "foundation/winapi/SecurityApi.h"
#include "foundation/winapi/InternetApi.h"
