/*
 * Converts a Windows file time into a calendar time held in SYSTEMTIME-shaped fields. Both
 * converting constructors feed the file time to Convert, which copies the fields of a successful
 * FileTimeToSystemTime result. On failure, Convert calls Clear to zero every field, and the
 * constructor logs an error. The default constructor also starts from Clear, so every field always
 * has a defined value.
 */
#include "foundation/utils/SystemTimeWrapper.h"

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {
const wchar_t kTraceName[] = L"KvUtils::SystemTimeWrapper::SystemTimeWrapper";
} // namespace

SystemTimeWrapper::SystemTimeWrapper() { Clear(); }

SystemTimeWrapper::SystemTimeWrapper(const SystemTimeWrapper& other) = default;

SystemTimeWrapper& SystemTimeWrapper::operator=(const SystemTimeWrapper& other) = default;

// The fields are not preset, so they come entirely from Convert, which either fills or clears all
// of them.
SystemTimeWrapper::SystemTimeWrapper(const FILETIME& fileTime)
{
    KV_LOG_FUNCTION(g_pLogUtils, kTraceName);
    if (!Convert(fileTime)) {
        KV_LOG_ERROR(L"SystemTimeWrapper::SystemTimeWrapper(const FILETIME&): Failed conversion from FILETIME to SYSTEMTIME.");
    }
}

SystemTimeWrapper::SystemTimeWrapper(long long fileTime)
{
    KV_LOG_FUNCTION(g_pLogUtils, kTraceName);
    ULARGE_INTEGER value;
    // A negative count is taken as its unsigned bit pattern, then split into the two 32-bit halves
    // of a FILETIME.
    value.QuadPart = static_cast<ULONGLONG>(fileTime);
    FILETIME converted;
    converted.dwLowDateTime = value.LowPart;
    converted.dwHighDateTime = value.HighPart;
    if (!Convert(converted)) {
        KV_LOG_ERROR(L"SystemTimeWrapper::SystemTimeWrapper(long long): Failed conversion from FILETIME to SYSTEMTIME.");
    }
}

bool SystemTimeWrapper::Convert(const FILETIME& fileTime)
{
    // The conversion goes into a local SYSTEMTIME, so a failed call never leaves the fields half
    // written.
    SYSTEMTIME time = {};
    if (!FileTimeToSystemTime(&fileTime, &time)) {
        Clear();
        return false;
    }
    wYear = time.wYear;
    wMonth = time.wMonth;
    wDayOfWeek = time.wDayOfWeek;
    wDay = time.wDay;
    wHour = time.wHour;
    wMinute = time.wMinute;
    wSecond = time.wSecond;
    wMilliseconds = time.wMilliseconds;
    return true;
}

void SystemTimeWrapper::Clear()
{
    wYear = wMonth = wDayOfWeek = wDay = wHour = wMinute = wSecond = wMilliseconds = 0;
}

} // namespace KvUtils
