/*
 * Turns one line of a server's long directory listing into a TNetDirEntry. ParseListLine trims the
 * line ends and picks the DOS form when the line starts with a digit, and the Unix form otherwise.
 * Both parsers split the line into tokens that remember where they end, and check the date and
 * size columns with the small number and month helpers. They then re-read the name from the raw
 * line, so blanks inside it survive. Dates become day counts through DateValue, plus the clock
 * time as a fraction of a day.
 */
#include "platform/net/NetListParser.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Token {
    std::string Text;
    size_t End;  // offset just past the token in the line
};

// Splits on the space character only, so tabs stay inside words, and stops after maxTokens words.
// A run of blanks counts as one separator, so "a  b" gives "a" ending at 1 and "b" ending at 4.
std::vector<Token> Split(const std::string& line, size_t maxTokens) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size() && out.size() < maxTokens) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        out.push_back({line.substr(start, i - start), i});
    }
    return out;
}

// Empty text is not a number, so a missing column never passes as one.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Callers check the digits first. Once v exceeds (INT64_MAX-9)/10, one more digit could overflow,
// so the result saturates at INT64_MAX instead.
int64_t NumberOf(const std::string& s) {
    int64_t v = 0;
    for (char c : s) {
        if (v > (INT64_MAX - 9) / 10) return INT64_MAX;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Matches a three-letter month abbreviation in any case, so "Jan" or "JAN" gives 1. Anything else
// gives 0, which callers read as not a month.
int MonthOf(const std::string& s) {
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return 0;
    std::string low;
    for (char c : s) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (low == names[m]) return m + 1;
    return 0;
}

// Days since 1899-12-30 of a civil date.
double DateValue(int y, int m, int d) {
    // January and February are moved to the end of the previous year so that leap days fall last.
    // Tracing 1970-01-01 gives days1970 = 0 and thus 25569, the day count of that date from
    // 1899-12-30.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days1970 = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(days1970 + 25569);
}

// Accepts one or more hour digits, a colon and two minute digits, optionally followed directly by
// AM/PM in all upper or all lower case. "12:00PM" stays 12, "12:00AM" becomes 0 and "1:05pm"
// becomes 13; hours past 23 fail.
bool ParseClock(const std::string& s, int& hour, int& minute) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string h = s.substr(0, colon);
    std::string rest = s.substr(colon + 1);
    if (!AllDigits(h) || rest.size() < 2 || !AllDigits(rest.substr(0, 2))) return false;
    hour = static_cast<int>(NumberOf(h));
    minute = static_cast<int>(NumberOf(rest.substr(0, 2)));
    const std::string suffix = rest.substr(2);
    if (suffix == "PM" || suffix == "pm") {
        if (hour < 12) hour += 12;
    } else if (suffix == "AM" || suffix == "am") {
        if (hour == 12) hour = 0;
    } else if (!suffix.empty()) {
        return false;
    }
    return hour < 24 && minute < 60;
}

// The rest of the line after the token that ends at `end`, one blank skipped.
std::string NameAfter(const std::string& line, size_t end, bool skipAllBlanks) {
    size_t i = end;
    // Unix names keep any leading blanks past the single separator. DOS lines pad the size column,
    // so every blank before the name is dropped.
    if (skipAllBlanks) {
        while (i < line.size() && line[i] == ' ') ++i;
    } else if (i < line.size() && line[i] == ' ') {
        ++i;
    }
    return line.substr(i);
}

// drwxr-xr-x 2 owner group 4096 Jan  5 12:00 name with blanks
bool ParseUnix(const std::string& line, TNetDirEntry& e, int thisYear, int thisMonth) {
    // ParseListLine passes only non-empty lines, so line[0] exists; it is the file-kind letter of
    // the permission column.
    const char kind = line[0];
    if (!std::strchr("-dlbcps", kind) || line.size() < 10) return false;
    // Nine tokens reach the time column even when owner and group are both present; the name
    // itself is not taken from tokens.
    std::vector<Token> t = Split(line, 9);
    // Find "size month day time-or-year"; owner or group may be missing.
    for (size_t m = 2; m + 2 < t.size(); ++m) {
        const int month = MonthOf(t[m].Text);
        if (!month || !AllDigits(t[m - 1].Text) || !AllDigits(t[m + 1].Text)) continue;
        const int day = static_cast<int>(NumberOf(t[m + 1].Text));
        const std::string& when = t[m + 2].Text;
        int year = thisYear, hour = 0, minute = 0;
        if (AllDigits(when) && when.size() == 4) {
            year = static_cast<int>(NumberOf(when));
        } else if (ParseClock(when, hour, minute)) {
            // A clock time means the year was left out, and a month more than one ahead of
            // thisMonth is taken as last year. In January (1), a "Dec" entry gets thisYear - 1
            // while "Feb" keeps thisYear.
            if (month > thisMonth + 1) year = thisYear - 1;
        } else {
            continue;
        }
        if (day < 1 || day > 31) continue;
        // The name is everything after the date, so tokens past it are re-read.
        std::string name = NameAfter(line, t[m + 2].End, false);
        // For symbolic links only the link's own name is kept; the " -> target" part is cut off.
        if (kind == 'l') {
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) name.erase(arrow);
        }
        if (name.empty()) return false;
        e.Name = name;
        e.IsDir = kind == 'd';
        e.Size = NumberOf(t[m - 1].Text);
        // Minutes since midnight divided by 1440 give the day fraction, so 12:00 adds 0.5.
        e.Time = DateValue(year, month, day) + (hour * 60 + minute) / 1440.0;
        return true;
    }
    return false;
}

// 01-05-20  12:00PM       <DIR>          folder name
// 01-05-2020  12:00PM             1234 file name
bool ParseDos(const std::string& line, TNetDirEntry& e) {
    // Three tokens are date, time, and either <DIR> or the size; the name is re-read from the line
    // after the third.
    std::vector<Token> t = Split(line, 3);
    if (t.size() < 3) return false;
    const std::string& date = t[0].Text;
    int mo = 0, d = 0, y = 0;
    if (date.size() != 8 && date.size() != 10) return false;
    if (!AllDigits(date.substr(0, 2)) || !AllDigits(date.substr(3, 2)) || !AllDigits(date.substr(6))) return false;
    mo = static_cast<int>(NumberOf(date.substr(0, 2)));
    d = static_cast<int>(NumberOf(date.substr(3, 2)));
    y = static_cast<int>(NumberOf(date.substr(6)));
    // Two-digit years pivot at 70: "20" becomes 2020 and "95" becomes 1995.
    if (date.size() == 8) y += y < 70 ? 2000 : 1900;
    int hour = 0, minute = 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || !ParseClock(t[1].Text, hour, minute)) return false;
    const bool isDir = t[2].Text == "<DIR>";
    if (!isDir && !AllDigits(t[2].Text)) return false;
    const std::string name = NameAfter(line, t[2].End, true);
    if (name.empty()) return false;
    e.Name = name;
    e.IsDir = isDir;
    e.Size = isDir ? 0 : NumberOf(t[2].Text);
    e.Time = DateValue(y, mo, d) + (hour * 60 + minute) / 1440.0;
    return true;
}

}  // namespace

bool ParseListLine(const std::string& raw, TNetDirEntry& entry, int thisYear, int thisMonth) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return false;
    TNetDirEntry e;
    // Parses into a local entry, so entry is left untouched when the line fails.
    const bool ok = std::isdigit(static_cast<unsigned char>(line[0])) ? ParseDos(line, e)
                                                                        : ParseUnix(line, e, thisYear, thisMonth);
    if (ok) entry = e;
    return ok;
}
