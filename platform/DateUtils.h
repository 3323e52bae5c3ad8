// Date-time as the class library keeps it: days since 30 December 1899 00:00
// (local time), the fraction being the time of day.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

TDateTime Now();           // local time, milliseconds included
TDateTime Date();          // today, 00:00
// EConvertError on values out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);             // 1 Sunday .. 7 Saturday
bool IsLeapYear(int year);

// Patterns: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s zzz ampm am/pm a/p,
// "c" (short date and long time), '/' and ':' the locale's separators, text in
// '...' or "..." literally. m right after h/hh means minutes. Month and day
// names and the AM/PM markers come from the user's locale.
String FormatDateTime(const String& format, TDateTime dt);
String DateTimeToStr(TDateTime dt);

// DOS packed local date-time <-> TDateTime; FileDateToDateTime gives 0 for an invalid value.
TDateTime FileDateToDateTime(int32_t dosDateTime);
int32_t DateTimeToFileDate(TDateTime dt);

// The clock behind Now(), replaceable for tests (nullptr restores the system clock).
using TClockFunction = TDateTime (*)();
void SetClock(TClockFunction clock);
