// The page's mktime. Emscripten's asks the browser's Date for every call, three dates and their
// zone each time, and libarchive calls it twice for every entry of a ZIP (its central directory
// and its local header give DOS local times): a fifth of listing a large pack. Natively the zone is
// named once at start (pc::clock::name_local_time_zone); here the browser is asked once per local
// hour, and a time in it is the hour's start with its minutes and seconds added. An hour is taken
// so only when it and the next one start on the hour and 3,600 s apart: the times of an hour in
// which the offset changes (Chatham's clocks move at 2:45, Lord Howe's by half an hour), and fields
// out of their ranges, go to the browser as before. Either way the answer is the browser's.
#include <time.h>

#include <array>
#include <cstdint>

extern "C" time_t _mktime_js(struct tm* tm);  // emscripten's, through the browser's Date

namespace {

struct local_hour {
    int year = 0, month = -1, day = 0, hour = 0;
    struct tm start {};  // as mktime left it for minute 0, second 0
    time_t start_s = 0;
    time_t year_start_s = 0;  // of January 1 at 0:00, which the browser counts the day of the year from
};

// The hours of the times asked for last: a pack's entries were mostly made in a few of them.
constexpr size_t hours_kept = 8;
std::array<local_hour, hours_kept> kept;
size_t next_kept = 0;

bool in_ranges(const struct tm& t) {
    return t.tm_isdst < 0 && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 &&
           t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59;
}

struct tm hour_of(const struct tm& t, int hour) {
    struct tm h {};
    h.tm_year = t.tm_year;
    h.tm_mon = t.tm_mon;
    h.tm_mday = t.tm_mday;
    h.tm_hour = hour;
    h.tm_isdst = -1;
    return h;
}

// The start of the hour of `t`, when the hour is a whole one of the local time; nullptr else
// (the day is past its month's end, or the zone's offset changes within it).
const local_hour* whole_hour(const struct tm& t) {
    for (const local_hour& h : kept) {
        if (h.month == t.tm_mon && h.day == t.tm_mday && h.hour == t.tm_hour && h.year == t.tm_year) return &h;
    }
    struct tm start = hour_of(t, t.tm_hour), next = hour_of(t, t.tm_hour + 1);
    const time_t start_s = _mktime_js(&start), next_s = _mktime_js(&next);
    // An hour or the next that the zone's clocks skip comes back as another time of day.
    const bool whole = start.tm_mday == t.tm_mday && start.tm_hour == t.tm_hour && start.tm_min == 0 &&
                       next.tm_hour == (t.tm_hour + 1) % 24 && next.tm_min == 0 && next_s - start_s == 3600;
    if (!whole) return nullptr;
    struct tm year_start {};
    year_start.tm_year = t.tm_year;
    year_start.tm_mday = 1;
    year_start.tm_isdst = -1;
    local_hour& h = kept[next_kept];
    next_kept = (next_kept + 1) % hours_kept;
    h = {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, start, start_s, _mktime_js(&year_start)};
    return &h;
}

}  // namespace

extern "C" time_t mktime(struct tm* t) {
    tzset();
    const local_hour* h = in_ranges(*t) ? whole_hour(*t) : nullptr;
    if (!h) return _mktime_js(t);
    const int minute = t->tm_min, second = t->tm_sec;
    const time_t s = h->start_s + minute * 60 + second;
    *t = h->start;
    t->tm_min = minute;
    t->tm_sec = second;
    // As the browser counts it: whole days of 86,400 s since January 1, though the zone's offset
    // may have changed since then (the day's last half hour in Lord Howe's winter counts as the next).
    t->tm_yday = static_cast<int>((s - h->year_start_s) / 86400);
    return s;
}
