/*
 * Converts between a civil date and time and one signed tick count from 0001-01-01, so every field
 * reader works out its value from m_ticks when called. DaysFromCivil and CivilFromDays count days
 * from 1970-01-01, and kEpochDays moves that origin to year 1. FloorDiv keeps the split into day
 * and time of day right for negative tick counts. The time-zone offset sits beside the ticks and
 * never changes them.
 */
#include "platform/databinding/DateTime.h"

namespace altova {
namespace {

// 86400 seconds times 10,000,000 ticks is 864,000,000,000 ticks a day, which needs 64 bits.
constexpr int64_t kTicksPerDay = 86400 * DateTime::kTicksPerSecond;

// Days from 1970-01-01 to a civil date, valid for every year (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March so a leap day falls at a year's end; for 1970-01-01, y becomes
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The day number of 0001-01-01 is -719162; subtracting it makes that date day 0, which is tick 0.
const int64_t kEpochDays = DaysFromCivil(1, 1, 1);

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds toward minus infinity: FloorDiv(-1, kTicksPerDay) is -1 where plain division gives 0,
    // so the last tick before year 1 falls on 0000-12-31.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

// Fields are not range-checked; the sum just carries over, so hour 24 gives midnight of the next
// day.
DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks)
    : m_ticks((DaysFromCivil(year, month, day) - kEpochDays) * kTicksPerDay +
              ((hour * 60LL + minute) * 60 + second) * kTicksPerSecond + fractionTicks)
{
}

DateTime DateTime::FromTicks(int64_t ticks)
{
    DateTime result;
    result.m_ticks = ticks;
    return result;
}

void DateTime::Civil(int& year, int& month, int& day) const
{
    CivilFromDays(FloorDiv(m_ticks, kTicksPerDay) + kEpochDays, year, month, day);
}

int64_t DateTime::TicksOfDay() const
{
    // Never negative because FloorDiv rounds down, so Hour, Minute, Second and FractionTicks stay
    // in range for dates before year 1.
    return m_ticks - FloorDiv(m_ticks, kTicksPerDay) * kTicksPerDay;
}

int DateTime::Year() const
{
    int y, m, d;
    Civil(y, m, d);
    return y;
}
int DateTime::Month() const
{
    int y, m, d;
    Civil(y, m, d);
    return m;
}
int DateTime::Day() const
{
    int y, m, d;
    Civil(y, m, d);
    return d;
}
int DateTime::Hour() const { return static_cast<int>(TicksOfDay() / (3600 * kTicksPerSecond)); }
int DateTime::Minute() const { return static_cast<int>(TicksOfDay() / (60 * kTicksPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(TicksOfDay() / kTicksPerSecond % 60); }
int64_t DateTime::FractionTicks() const { return TicksOfDay() % kTicksPerSecond; }

void DateTime::SetTimezone(int minutes)
{
    m_timezoneMinutes = static_cast<int16_t>(minutes);
    m_hasTimezone = true;
}

void DateTime::ClearTimezone()
{
    // Zeroing the minutes lets two zone-less values compare equal in operator== whatever offset
    // they held before.
    m_timezoneMinutes = 0;
    m_hasTimezone = false;
}

bool DateTime::operator==(const DateTime& other) const
{
    // Ticks are compared as stored, with no zone adjustment, so the same instant written with two
    // different offsets compares unequal.
    return m_ticks == other.m_ticks && m_hasTimezone == other.m_hasTimezone &&
           m_timezoneMinutes == other.m_timezoneMinutes;
}

int DateTime::DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace altova
