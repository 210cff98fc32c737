#pragma once
// A calendar time (the layout of SYSTEMTIME) built from a file time.

#include <windows.h>

namespace KvUtils {

struct SystemTimeWrapper {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;

    SystemTimeWrapper();
    SystemTimeWrapper(const SystemTimeWrapper& other);
    SystemTimeWrapper& operator=(const SystemTimeWrapper& other);
    // A file time that Windows cannot convert leaves all fields 0.
    explicit SystemTimeWrapper(const FILETIME& fileTime);
    // The file time as one signed 64-bit count of 100-nanosecond intervals.
    explicit SystemTimeWrapper(long long fileTime);

private:
    bool Convert(const FILETIME& fileTime);
    void Clear();
};

} // namespace KvUtils
