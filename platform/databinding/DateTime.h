// The runtime's date-time value: a point in time in 100-nanosecond units counted from
// 0001-01-01T00:00:00 of the proleptic Gregorian calendar (negative before it), and an optional
// time-zone offset in minutes.
#pragma once

#include <cstdint>

namespace altova {

class DateTime
{
public:
    static constexpr int64_t kTicksPerSecond = 10000000;

    DateTime() = default;
    DateTime(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks = 0);
    static DateTime FromTicks(int64_t ticks);

    int64_t Value() const { return m_ticks; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int64_t FractionTicks() const;  // below one second, in 100 ns units

    bool HasTimezone() const { return m_hasTimezone; }
    int TimezoneMinutes() const { return m_timezoneMinutes; }
    void SetTimezone(int minutes);
    void ClearTimezone();

    bool operator==(const DateTime& other) const;
    bool operator!=(const DateTime& other) const { return !(*this == other); }

    // Days in a month of a year of the proleptic Gregorian calendar (year 0 is a leap year).
    static int DaysInMonth(int year, int month);

private:
    void Civil(int& year, int& month, int& day) const;
    int64_t TicksOfDay() const;

    int64_t m_ticks = 0;
    int16_t m_timezoneMinutes = 0;
    bool m_hasTimezone = false;
};

} // namespace altova
