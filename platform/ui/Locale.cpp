/*
 * Derives the program's number, date and time formatting settings from the C library's locale, and
 * also lets a caller inject fixed settings. UserLocaleFacts reads the environment locale's date
 * and time formats and its separators through nl_langinfo_l. MapLocale turns those facts into a
 * LocaleInfo, converting the strftime formats into picture strings with PictureFromStrftime.
 * Locale() returns the settings given to SetLocale when there are any; otherwise it returns the
 * user's settings, which are computed on the first call and cached, with every access taken under
 * gMutex.
 */
#include "platform/ui/Locale.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>

namespace platform {

namespace {

std::mutex gMutex;
std::optional<LocaleInfo> gInjected;
std::optional<LocaleInfo> gUser;

char firstOr(const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; }

// The first character of the picture that is neither a letter nor a space: the separator.
char separatorOf(const std::string& picture, char fallback)
{
    // For example, "dd.mm.yy" gives '.', and "hh:nn:ss ampm" gives ':' because letters and spaces
    // are skipped.
    for (char c : picture)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' '))
            return c;
    return fallback;
}

}  // namespace

// Text outside conversions is copied as it is. For example, "%d.%m.%Y" gives "dd.mm.yyyy" and
// "%I:%M:%S %p" gives "hh:nn:ss ampm".
std::string PictureFromStrftime(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone '%' at the very end of the format is dropped.
        if (++i >= format.size())
            break;
        char k = format[i];
        // Flags and field widths of the GNU extensions carry no meaning for our pictures.
        while ((k == 'E' || k == 'O' || k == '-' || k == '_' || k == '0' || k == '^' || k == '#') && i + 1 < format.size())
            k = format[++i];
        switch (k) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "mm"; break;
        case 'b': case 'h': out += "mmm"; break;
        case 'B': out += "mmmm"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'y': out += "yy"; break;
        case 'Y': case 'G': out += "yyyy"; break;
        case 'H': case 'I': out += "hh"; break;
        case 'k': case 'l': out += "h"; break;
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': case 'P': out += "ampm"; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'R': out += "hh:nn"; break;
        case 'r': out += "hh:nn:ss ampm"; break;
        case 'D': out += "mm/dd/yy"; break;
        case 'F': out += "yyyy-mm-dd"; break;
        case 'n': out += ' '; break;
        case 't': out += ' '; break;
        case '%': out += '%'; break;
        default: break;  // time zone, week numbers ...: nothing to show
        }
    }
    // Dropped conversions may leave blanks at the ends.
    size_t b = out.find_first_not_of(' '), e = out.find_last_not_of(' ');
    // "%H:%M %Z" first yields "hh:nn " and is trimmed to "hh:nn". A format whose conversions are
    // all dropped gives an empty picture, which MapLocale treats as "keep the default".
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

LocaleInfo MapLocale(const CLocaleFacts& facts)
{
    LocaleInfo info;
    // An empty radix falls back to '.'. A thousands separator that is empty, or the same as the
    // decimal one, becomes '\0'. When the decimal separator is ',', the list separator becomes
    // ';'.
    info.DecimalSeparator = firstOr(facts.Radix, '.');
    info.ThousandSeparator = facts.Thousands.empty() ? '\0' : facts.Thousands[0];
    if (info.ThousandSeparator == info.DecimalSeparator)
        info.ThousandSeparator = '\0';
    info.ListSeparator = info.DecimalSeparator == ',' ? ';' : ',';

    std::string date = PictureFromStrftime(facts.DateFormat);
    // An empty picture leaves ShortDateFormat at the value LocaleInfo starts with.
    if (!date.empty())
        info.ShortDateFormat = date;
    info.DateSeparator = separatorOf(info.ShortDateFormat, '/');

    std::string time = PictureFromStrftime(facts.TimeFormat);
    if (!time.empty())
        info.LongTimeFormat = time;
    info.TimeSeparator = separatorOf(info.LongTimeFormat, ':');
    // The short time is the long one without its seconds.
    std::string shortTime = info.LongTimeFormat;
    // Only the first "ss" is removed, along with one separator before it: "hh:nn:ss" becomes
    // "hh:nn", and "hh:nn:ss ampm" becomes "hh:nn ampm".
    if (size_t s = shortTime.find("ss"); s != std::string::npos) {
        size_t from = s;
        if (from > 0 && shortTime[from - 1] == info.TimeSeparator)
            --from;
        shortTime.erase(from, s + 2 - from);
    }
    info.ShortTimeFormat = shortTime;

    // Long date in the order of the short one.
    size_t d = info.ShortDateFormat.find('d'), m = info.ShortDateFormat.find('m'), y = info.ShortDateFormat.find('y');
    if (y != std::string::npos && (m == std::string::npos || y < m) && (d == std::string::npos || y < d))
        info.LongDateFormat = "yyyy mmmm d";
    else if (m != std::string::npos && d != std::string::npos && m < d)
        info.LongDateFormat = "dddd, mmmm d, yyyy";
    else
        info.LongDateFormat = "dddd, d mmmm yyyy";
    return info;
}

CLocaleFacts UserLocaleFacts()
{
    CLocaleFacts f;
    // An empty name takes the locale from the environment. If that fails, "C" is tried; if both
    // fail, a fixed set of facts is returned.
    locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)  // an unknown locale in the environment: the C library's own
        loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc)
        return CLocaleFacts{"%m/%d/%y", "%H:%M:%S", ".", ""};
    // The strings are copied before freelocale releases the locale they may point into.
    f.DateFormat = ::nl_langinfo_l(D_FMT, loc);
    f.TimeFormat = ::nl_langinfo_l(T_FMT, loc);
    f.Radix = ::nl_langinfo_l(RADIXCHAR, loc);
    f.Thousands = ::nl_langinfo_l(THOUSEP, loc);
    ::freelocale(loc);
    return f;
}

const LocaleInfo& Locale()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected)
        return *gInjected;
    // The user's settings are computed once; later changes to the environment are not seen.
    if (!gUser)
        gUser = MapLocale(UserLocaleFacts());
    return *gUser;
}

void SetLocale(const LocaleInfo* info)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // A copy of the settings is kept; passing null goes back to the user's locale.
    if (info)
        gInjected = *info;
    else
        gInjected.reset();
}

}  // namespace platform
