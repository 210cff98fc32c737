// Token, privilege and security-descriptor functions (advapi32).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class ISecurityApi
{
public:
    // Each BOOL operation returns FALSE on failure and leaves the detail in GetLastError. The
    // token handle returned here must be closed with CloseHandle.
    virtual BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) = 0;
    virtual BOOL LookupPrivilegeValue(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) = 0;
    // A TRUE result does not mean every privilege was set: when the token lacks one, GetLastError
    // reads ERROR_NOT_ALL_ASSIGNED.
    virtual BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState, DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) = 0;
    // Windows allocates the descriptor, and it must be released with LocalFree.
    virtual BOOL ConvertStringSecurityDescriptorToSecurityDescriptor(LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision, PSECURITY_DESCRIPTOR* SecurityDescriptor, PULONG SecurityDescriptorSize) = 0;
    // Initializes caller-supplied memory of at least SECURITY_DESCRIPTOR_MIN_LENGTH bytes;
    // SetSecurityDescriptorDacl then attaches the DACL. A DACL that is marked present but is null
    // grants everyone access.
    virtual BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) = 0;
    virtual BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl, BOOL bDaclDefaulted) = 0;
    // Impersonation applies only to the calling thread and lasts until RevertToSelf runs on that
    // thread.
    virtual BOOL ImpersonateLoggedOnUser(HANDLE hToken) = 0;
    // Produces an impersonation token at the given level that ImpersonateLoggedOnUser can use; it
    // is closed with CloseHandle.
    virtual BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, PHANDLE DuplicateTokenHandle) = 0;
    virtual BOOL RevertToSelf() = 0;

    // The virtual destructor allows deletion through an ISecurityApi pointer.
    virtual ~ISecurityApi() {}
};

class CSecurityApi : public ISecurityApi
{
public:
    CSecurityApi();
    CSecurityApi(const CSecurityApi&) = delete;
    CSecurityApi& operator=(const CSecurityApi&) = delete;
    ~CSecurityApi() override;

    BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) override;
    BOOL LookupPrivilegeValue(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) override;
    BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState, DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) override;
    BOOL ConvertStringSecurityDescriptorToSecurityDescriptor(LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision, PSECURITY_DESCRIPTOR* SecurityDescriptor, PULONG SecurityDescriptorSize) override;
    BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) override;
    BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl, BOOL bDaclDefaulted) override;
    BOOL ImpersonateLoggedOnUser(HANDLE hToken) override;
    BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, PHANDLE DuplicateTokenHandle) override;
    BOOL RevertToSelf() override;
};

} // namespace KvWinApi

extern KvWinApi::ISecurityApi* g_pSecurityApi;
