/*
 * Builds the two things a shared kernel object needs: security attributes from an SDDL text, and a
 * name in the global namespace that fits a fixed length. CreateGlobalSecurityAttributes only
 * passes its fixed text on to CreateSecurityAttributes, so both go through one conversion and one
 * error path.
 */
#include "foundation/winapi/SecurityApi.h"

#include "foundation/utils/KernelObjectUtils.h"

#include <sddl.h>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {
const wchar_t kGlobalDescriptor[] =
    L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)(A;OICI;GA;;;AU)(A;OICI;GA;;;RD)(A;OICI;GA;;;PU)"
    L"(A;OICI;GA;;;BU)(A;OICI;GA;;;LS)";
} // namespace

HRESULT CKernelObjectUtils::CreateGlobalSecurityAttributes(SECURITY_ATTRIBUTES& attributes)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CKernelObjectUtils::CreateGlobalSecurityAttributes");
    const HRESULT result = CreateSecurityAttributes(attributes, kGlobalDescriptor);
    kvLogFunction.SetResult(static_cast<DWORD>(result));
    return result;
}

HRESULT CKernelObjectUtils::CreateSecurityAttributes(SECURITY_ATTRIBUTES& attributes, const std::wstring& descriptor)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CKernelObjectUtils::CreateSecurityAttributes");
    // Filled before the conversion, so that even on failure the structure carries a valid length
    // and no descriptor.
    attributes.nLength = sizeof(attributes);
    // Handles created with these attributes are inherited by child processes.
    attributes.bInheritHandle = TRUE;
    attributes.lpSecurityDescriptor = nullptr;
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (g_pSecurityApi->ConvertStringSecurityDescriptorToSecurityDescriptor(descriptor.c_str(), SDDL_REVISION_1,
                                                                             &converted, nullptr)) {
        attributes.lpSecurityDescriptor = converted;
        return S_OK;
    }
    const DWORD error = GetLastError();
    KV_LOG_ERROR(L"CKernelObjectUtils::CreateSecurityAttributes: ConvertStringSecurityDescriptorToSecurityDescriptor failed");
    // A failure that left no last-error code still reports E_FAIL, never a success value.
    const HRESULT result = error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    kvLogFunction.SetResult(static_cast<DWORD>(result));
    return result;
}

HRESULT CKernelObjectUtils::GenerateObjectName(const std::wstring& name, std::wstring& objectName)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CKernelObjectUtils::GenerateObjectName");
    if (name.empty()) {
        objectName.clear();
        KV_LOG_ERROR(L"CKernelObjectUtils::GenerateObjectName: Invalid ObjectNameScope specified");
        kvLogFunction.SetResult(static_cast<DWORD>(E_INVALIDARG));
        return E_INVALIDARG;
    }
    objectName = L"Global\\" + name;
    // Starts past the seven characters of "Global\", so the prefix keeps its backslash while any
    // later one, which would be read as a namespace separator, is replaced. Example: "scan\a"
    // becomes "Global\scan#a".
    for (size_t i = 7; i < objectName.size(); ++i) {
        if (objectName[i] == L'\\') objectName[i] = L'#';
    }
    // Parts of the name may come from a device (a model name): a long one keeps its start and ends
    // in a tag of the whole text, so the name fits and still names one object.
    objectName = CStringUtils::ShortenWithHash(objectName, kMaxObjectNameLength);
    return S_OK;
}

} // namespace KvUtils
