// GoogleMock implementation of the security family, for tests that substitute it
// through g_pSecurityApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/SecurityApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Every BOOL method defaults to FALSE, which is failure in Win32 terms. None of them touches the
// thread's last-error value, so code that calls GetLastError after a mocked failure reads whatever
// an earlier call left there.
class CMockSecurityApi : public ISecurityApi
{
public:
    MOCK_METHOD(BOOL, OpenProcessToken, (HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle), (override));
    MOCK_METHOD(BOOL, LookupPrivilegeValue, (LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid), (override));
    // A TRUE return here carries no ERROR_NOT_ALL_ASSIGNED. A test that needs that case sets the
    // last error itself inside a custom action.
    MOCK_METHOD(BOOL, AdjustTokenPrivileges, (HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState, DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength), (override));
    // On a TRUE return, the descriptor pointer in argument 2 stays unwritten unless the test sets
    // it with SetArgPointee<2>.
    MOCK_METHOD(BOOL, ConvertStringSecurityDescriptorToSecurityDescriptor, (LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision, PSECURITY_DESCRIPTOR* SecurityDescriptor, PULONG SecurityDescriptorSize), (override));
    MOCK_METHOD(BOOL, InitializeSecurityDescriptor, (PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision), (override));
    MOCK_METHOD(BOOL, SetSecurityDescriptorDacl, (PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl, BOOL bDaclDefaulted), (override));
    MOCK_METHOD(BOOL, ImpersonateLoggedOnUser, (HANDLE hToken), (override));
    MOCK_METHOD(BOOL, DuplicateToken, (HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, PHANDLE DuplicateTokenHandle), (override));
    MOCK_METHOD(BOOL, RevertToSelf, (), (override));
};

} // namespace KvWinApi
