/*
 * Formats a std::tm through a picture made of letter runs (d, m, y, h, n, s), quoted literals and
 * half-day markers. The picture is scanned left to right: the length of each run, counted
 * regardless of case, picks a number, a padded number or a name. afterHour carries state between
 * runs, so that an 'm' following an hour means minutes. NowDateTimeText joins the locale's short
 * date and long time pictures for the current local time.
 */
#include "platform/ui/DateTimeText.h"

#include "platform/ui/Locale.h"

#include <cctype>

namespace platform {

namespace {

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// With twoDigits, a one-character result gets a leading zero: 5 gives "05", and 12 stays "12".
std::string number(int v, bool twoDigits)
{
    std::string s = std::to_string(v);
    return twoDigits && s.size() < 2 ? "0" + s : s;
}

// An out-of-range tm_wday or tm_mon is clamped to the first or last name.
int clampIndex(int v, int count) { return v < 0 ? 0 : v >= count ? count - 1 : v; }

// word must be lowercase; only the picture's characters are folded.
bool startsWithNoCase(const std::string& s, size_t pos, const char* word)
{
    for (size_t k = 0; word[k]; ++k)
        if (pos + k >= s.size() || std::tolower(static_cast<unsigned char>(s[pos + k])) != word[k])
            return false;
    return true;
}

}  // namespace

std::string FormatDateTime(const std::string& picture, const std::tm& t)
{
    // Whether the picture shows a half-day marker decides the hour's range.
    const bool twelveHour = [&] {
        for (size_t i = 0; i < picture.size(); ++i)
            if (startsWithNoCase(picture, i, "ampm") || startsWithNoCase(picture, i, "am/pm") ||
                startsWithNoCase(picture, i, "a/p"))
                return true;
        return false;
    }();
    std::string out;
    bool afterHour = false;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Letters are compared lowercased, so "DDmm" is a run of two d's followed by a run of two
        // m's.
        size_t run = 1;
        while (i + run < picture.size() && std::tolower(static_cast<unsigned char>(picture[i + run])) == lc)
            ++run;
        // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
        // picture.
        if (c == '"' || c == '\'') {
            const size_t end = picture.find(c, i + 1);
            out += picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? picture.size() : end + 1;
            continue;
        }
        if (startsWithNoCase(picture, i, "ampm")) {
            out += t.tm_hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        if (startsWithNoCase(picture, i, "am/pm")) {
            out += t.tm_hour < 12 ? "am" : "pm";
            i += 5;
            continue;
        }
        if (startsWithNoCase(picture, i, "a/p")) {
            out += t.tm_hour < 12 ? "a" : "p";
            i += 3;
            continue;
        }
        switch (lc) {
        case 'd':
            // More than four d's use four for the long name, and the rest begin a new run, so
            // "ddddd" gives the day name followed by the day number.
            if (run >= 4)
                out += kLongDays[clampIndex(t.tm_wday, 7)], run = 4;
            else if (run == 3)
                out += kShortDays[clampIndex(t.tm_wday, 7)];
            else
                out += number(t.tm_mday, run == 2);
            afterHour = false;
            break;
        case 'm':
            // "m" or "mm" right after an hour means minutes: "hh:mm" at 14:05 gives "14:05".
            if (afterHour && run <= 2) {
                out += number(t.tm_min, run == 2);
            } else if (run >= 4) {
                out += kLongMonths[clampIndex(t.tm_mon, 12)];
                run = 4;
            } else if (run == 3) {
                out += kShortMonths[clampIndex(t.tm_mon, 12)];
            } else {
                out += number(t.tm_mon + 1, run == 2);
            }
            afterHour = false;
            break;
        case 'y':
            // "yyy" and "yyyy" give the full year, so tm_year 105 gives "2005". "y" and "yy" both
            // give two digits, "05".
            if (run >= 3) {
                out += number(t.tm_year + 1900, false);
                run = run >= 4 ? 4 : run;
            } else {
                out += number((t.tm_year + 1900) % 100, true);
            }
            afterHour = false;
            break;
        case 'h': {
            int h = t.tm_hour;
            // With a marker in the picture, hour 0 shows as 12 and hours 13 to 23 as 1 to 11:
            // "h:nn ampm" at 14:05 gives "2:05 PM".
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += number(h, run >= 2);
            // A run longer than two consumes only two letters, so "hhh" prints the hour twice.
            run = run > 2 ? 2 : run;
            afterHour = true;
            break;
        }
        case 'n':
            out += number(t.tm_min, run >= 2);
            run = run > 2 ? 2 : run;
            afterHour = false;
            break;
        case 's':
            out += number(t.tm_sec, run >= 2);
            run = run > 2 ? 2 : run;
            afterHour = false;
            break;
        default:
            // Any other character is copied one at a time, including an 'a' that does not start a
            // marker.
            out += c;
            run = 1;
            // A separator between the hour and a following 'm' keeps the minute meaning.
            break;
        }
        i += run;
    }
    return out;
}

std::string NowDateTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const LocaleInfo& l = Locale();
    // The date and the time are joined by a single space.
    return FormatDateTime(l.ShortDateFormat, local) + " " + FormatDateTime(l.LongTimeFormat, local);
}

}  // namespace platform
