#pragma once
// Names and security for kernel objects (mutexes, events) that the processes of all users share.

#include <windows.h>

#include <string>

namespace KvUtils {

class CKernelObjectUtils {
public:
    // Full access for system, administrators, interactive, authenticated, remote-desktop and power
    // users, users and the local service, inherited by children. Free the descriptor with LocalFree.
    static HRESULT CreateGlobalSecurityAttributes(SECURITY_ATTRIBUTES& attributes);
    // Fails, leaving no descriptor, when the text does not convert: an object is never left open
    // to everyone by a fallback.
    static HRESULT CreateSecurityAttributes(SECURITY_ATTRIBUTES& attributes, const std::wstring& descriptor);
    // "Global\" + name with every backslash replaced by "#"; E_INVALIDARG for an empty name.
    static HRESULT GenerateObjectName(const std::wstring& name, std::wstring& objectName);
};

} // namespace KvUtils
