/*
 * Converts between calendar dates, clock times and TDateTime day counts, and formats them as text.
 * Encoding checks each field, then builds a day number from cumulative month lengths and Gregorian
 * leap-day counts. Decoding goes through Split, which rounds a value to whole milliseconds and
 * separates the day from the time of day. DecodeDate, DecodeTime and DayOfWeek all use Split, so
 * they agree on rounding. FormatDateTime decodes once and walks the pattern token by token, taking
 * names and separators from the user's locale. Now reads the clock installed by SetClock and falls
 * back to the local system time.
 */
#include "platform/DateUtils.h"

#include <windows.h>

#include <cmath>

namespace {
// While this is null, Now reads the system clock, so SetClock(nullptr) restores the real time.
TClockFunction gClock = nullptr;

// Row 0 holds common years and row 1 leap years; callers pick the row by indexing with
// IsLeapYear's bool result.
const int kDaysInMonth[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                 {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

String LocaleText(LCTYPE type, const char* fallback) {
    char buf[128];
    // GetLocaleInfoA counts the terminating null in n, so n > 1 means non-empty text. On failure
    // (0) or on empty text the fallback is returned, e.g. "AM" when the locale gives no morning
    // marker.
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
    return n > 1 ? String(buf, static_cast<size_t>(n - 1)) : String(fallback);
}

TDateTime SystemNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The date part is today's midnight as a whole day number, and the time part is a fraction
    // below 1, so their sum is the local time with milliseconds.
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}
}  // namespace

void SetClock(TClockFunction clock) { gClock = clock; }
TDateTime Now() { return gClock ? gClock() : SystemNow(); }
// floor rounds toward negative infinity, so it drops the time of day and leaves midnight of that
// day.
TDateTime Date() { return std::floor(Now()); }

bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > kDaysInMonth[IsLeapYear(year)][month - 1]) return false;
    // Turns the day of month into the day of year: for 1899-12-30 this gives 30 + 334 = 364.
    for (int m = 1; m < month; ++m) day += kDaysInMonth[IsLeapYear(year)][m - 1];
    int y = year - 1;
    // Adds the days of every complete year before this one, with the Gregorian leap-day count,
    // then moves the origin. Continuing the example, y = 1898 gives 692770 + 474 - 18 + 4 + 364 =
    // 693594, so 1899-12-30 encodes to 0 and 1900-01-01 to 2.
    result = y * 365 + y / 4 - y / 100 + y / 400 + day - 693594;
    return true;
}
TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // The 1000.0 keeps the arithmetic in double. For example, 12:00:00.000 gives 43200000 /
    // 86400000 = 0.5.
    result = (((hour * 60 + min) * 60 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}
TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

// Whole milliseconds of the value, rounded, split into a day number and a time of day.
static void Split(TDateTime dt, int64_t& day, int64_t& msOfDay) {
    // Rounding to whole milliseconds first means 0.99999999 becomes the next day's midnight rather
    // than 23:59:59.999.
    int64_t ms = static_cast<int64_t>(std::llround(dt * MSecsPerDay));
    // This is floor division for negative counts: ms = -108000000 (-1.25 days) gives day -2 and a
    // time of 64800000 ms.
    day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    msOfDay = ms - day * 86400000;
    if (dt < 0) {  // negative values: the fraction still counts forward from midnight
        // Negative values are then recomputed: the day is truncated toward zero and the size of
        // the fraction becomes the time. So -1.25 gives day -1 at 06:00, not day -2 at 18:00.
        int64_t whole = static_cast<int64_t>(std::trunc(dt));
        day = whole;
        msOfDay = static_cast<int64_t>(std::llround(std::fabs(dt - whole) * MSecsPerDay));
    }
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t d, ms;
    Split(dt, d, ms);
    int64_t n = d + 693593;  // days since 0001-01-01
    // Days before 0001-01-01 fall outside the calendar, and all three fields come back 0.
    if (n < 0) {
        year = month = day = 0;
        return;
    }
    // These are the day counts of the 1-, 4-, 100- and 400-year cycles: 365, 1461, 36524 and
    // 146097.
    const int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int64_t y = 1;
    y += (n / D400) * 400; n %= D400;
    int64_t i = n / D100; n %= D100;
    // The last day of a 400-year cycle makes n / D100 equal 4. It is pulled back into the fourth
    // century so that, e.g., 2000-12-31 decodes as day 366 of 2000.
    if (i == 4) { i = 3; n += D100; }
    y += i * 100;
    y += (n / D4) * 4; n %= D4;
    i = n / D1; n %= D1;
    // In the same way, 31 December of a leap year gives i = 4 within the 4-year cycle and is kept
    // in that year.
    if (i == 4) { i = 3; n += D1; }
    y += i;
    int leap = IsLeapYear(static_cast<int>(y));
    int m = 0;
    // n is the zero-based day of the year; month lengths are subtracted until n falls inside a
    // month.
    while (n >= kDaysInMonth[leap][m]) { n -= kDaysInMonth[leap][m]; ++m; }
    year = static_cast<int>(y);
    month = m + 1;
    day = static_cast<int>(n) + 1;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    int64_t d, ms;
    Split(dt, d, ms);
    // The fields are peeled from Split's millisecond of the day: 45296789 gives 12:34:56.789.
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    int64_t d, ms;
    Split(dt, d, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t r = (d + 6) % 7;
    // C++ % keeps the dividend's sign, so day -7 gives r = -1, which becomes 6 and returns 7
    // (Saturday), one week before the Saturday origin.
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

String FormatDateTime(const String& format, TDateTime dt) {
    int year, month, day, hour, min, sec, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
    int dow = DayOfWeek(dt);
    // Does the pattern hold an AM/PM marker? Then hours are 12-hour.
    String lower = LowerCase(format);
    // The marker is searched for in the whole pattern, so an 'h' that comes before the marker
    // already prints 12-hour values.
    bool twelve = lower.find("ampm") != String::npos || lower.find("am/pm") != String::npos ||
                  lower.find("a/p") != String::npos;
    auto two = [](int v) { char b[8]; snprintf(b, sizeof b, "%02d", v); return String(b); };
    String out;
    bool lastWasHour = false;
    size_t i = 0;
    const size_t n = format.size();
    // Counts the run of the given lower-case letter in either case; c ^ 0x20 is the upper-case
    // form of the letter passed in.
    auto count = [&](char c) { size_t j = i; while (j < n && (format[j] == c || format[j] == (c ^ 0x20))) ++j; return j - i; };
    while (i < n) {
        char c = format[i];
        // Setting bit 0x20 lowers letters, which makes the pattern letters case-insensitive.
        char lc = static_cast<char>(c | 0x20);
        if (c == '\'' || c == '"') {
            size_t j = format.find(c, i + 1);
            // An unterminated quote copies the rest of the pattern; i then passes n and the loop
            // ends.
            if (j == String::npos) j = n;
            out += format.substr(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (lc == 'a' && lower.compare(i, 4, "ampm") == 0) {
            out += hour < 12 ? LocaleText(LOCALE_S1159, "AM") : LocaleText(LOCALE_S2359, "PM");
            i += 4; lastWasHour = false; continue;
        }
        if (lc == 'a' && lower.compare(i, 5, "am/pm") == 0) {
            // The marker text is copied from the pattern, so its case follows the pattern: at
            // 14:00, "AM/PM" gives "PM" and "am/pm" gives "pm".
            out += hour < 12 ? format.substr(i, 2) : format.substr(i + 3, 2);
            i += 5; lastWasHour = false; continue;
        }
        if (lc == 'a' && lower.compare(i, 3, "a/p") == 0) {
            out += hour < 12 ? format.substr(i, 1) : format.substr(i + 2, 1);
            i += 3; lastWasHour = false; continue;
        }
        if (lc == 'c' ) {
            // "c" expands by recursion; the time is added only when the value is not exactly
            // midnight to the second.
            out += FormatDateTime("m/d/yyyy", dt);
            if (hour || min || sec) out += " " + FormatDateTime("h:nn:ss AMPM", dt);
            ++i; lastWasHour = false; continue;
        }
        // Separators leave lastWasHour as it is, so in "hh:mm" the "mm" after ':' still reads as
        // minutes.
        if (c == '/') { out += LocaleText(LOCALE_SDATE, "/"); ++i; continue; }
        if (c == ':') { out += LocaleText(LOCALE_STIME, ":"); ++i; continue; }
        size_t k;
        switch (lc) {
        case 'y':
            k = count('y');
            // One or two y's print the year mod 100 with two digits (1999 gives "99"); three or
            // more print the full year.
            out += k <= 2 ? two(year % 100) : IntToStr(year);
            i += k; lastWasHour = false; continue;
        case 'm':
            k = count('m');
            // Right after an hour token, m and mm mean minutes; mmm and mmmm always mean month
            // names.
            if (lastWasHour && k <= 2) out += k == 1 ? IntToStr(min) : two(min);
            else if (k == 1) out += IntToStr(month);
            else if (k == 2) out += two(month);
            else if (k == 3) out += LocaleText(LOCALE_SABBREVMONTHNAME1 + month - 1, "");
            else out += LocaleText(LOCALE_SMONTHNAME1 + month - 1, "");
            i += k; lastWasHour = false; continue;
        case 'd': {
            k = count('d');
            // Windows numbers locale day names from Monday (1) to Sunday (7). Indexing by dow - 1,
            // with Sunday first, therefore maps Sunday to DAYNAME7.
            static const LCTYPE kAbbrev[7] = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2,
                                              LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                              LOCALE_SABBREVDAYNAME6};
            static const LCTYPE kFull[7] = {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
                                            LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6};
            if (k == 1) out += IntToStr(day);
            else if (k == 2) out += two(day);
            else if (k == 3) out += LocaleText(kAbbrev[dow - 1], "");
            else out += LocaleText(kFull[dow - 1], "");
            i += k; lastWasHour = false; continue;
        }
        case 'h': {
            k = count('h');
            int h = hour;
            // Both 0 and 12 show as 12, and 13 shows as 1.
            if (twelve) { h %= 12; if (h == 0) h = 12; }
            out += k == 1 ? IntToStr(h) : two(h);
            i += k; lastWasHour = true; continue;
        }
        case 'n':
            k = count('n');
            out += k == 1 ? IntToStr(min) : two(min);
            i += k; lastWasHour = false; continue;
        case 's':
            k = count('s');
            out += k == 1 ? IntToStr(sec) : two(sec);
            i += k; lastWasHour = false; continue;
        case 'z': {
            k = count('z');
            char b[8];
            // zzz pads to three digits, while z and zz print unpadded: 5 ms gives "005" or "5".
            snprintf(b, sizeof b, k >= 3 ? "%03d" : "%d", msec);
            out += b;
            i += k; lastWasHour = false; continue;
        }
        default:
            // Every other character, spaces included, is copied as it stands, and lastWasHour is
            // left unchanged.
            out += c;
            ++i;
        }
    }
    return out;
}

String DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

TDateTime FileDateToDateTime(int32_t dosDateTime) {
    uint32_t v = static_cast<uint32_t>(dosDateTime);
    // In DOS packing the date sits in the high 16 bits (a 7-bit year from 1980, a 4-bit month, a
    // 5-bit day). The time sits in the low 16 bits (a 5-bit hour, a 6-bit minute, a 5-bit count of
    // two-second steps).
    int year = static_cast<int>((v >> 25) & 0x7F) + 1980;
    int month = static_cast<int>((v >> 21) & 0x0F);
    int day = static_cast<int>((v >> 16) & 0x1F);
    int hour = static_cast<int>((v >> 11) & 0x1F);
    int min = static_cast<int>((v >> 5) & 0x3F);
    int sec = static_cast<int>(v & 0x1F) * 2;
    TDateTime d, t;
    // Fields that do not encode, such as month 0, give 0, the value of 1899-12-30 midnight.
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, 0, t)) return 0;
    return d + t;
}

int32_t DateTimeToFileDate(TDateTime dt) {
    int year, month, day, hour, min, sec, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
    // The 7-bit year field holds only 1980..2107, so years outside that range return 0.
    if (year < 1980 || year > 2107) return 0;
    uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(month) << 5) | static_cast<uint32_t>(day);
    // Seconds are halved, so odd seconds and all milliseconds are lost: 13 seconds is stored as 6
    // and reads back as 12.
    uint32_t time = (static_cast<uint32_t>(hour) << 11) | (static_cast<uint32_t>(min) << 5) | static_cast<uint32_t>(sec / 2);
    return static_cast<int32_t>((date << 16) | time);
}
