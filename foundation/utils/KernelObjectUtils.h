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
    // The longest name an object gets, in characters (a MAX_PATH buffer with its terminator).
    static constexpr size_t kMaxObjectNameLength = MAX_PATH - 1;

    // "Global\" + name with every backslash replaced by "#"; E_INVALIDARG for an empty name. A
    // longer result than kMaxObjectNameLength is cut to fit and ends in "~" and 16 hexadecimal
    // digits of a hash of the whole name: the same name always gives the same object name.
    static HRESULT GenerateObjectName(const std::wstring& name, std::wstring& objectName);
};

} // namespace KvUtils
