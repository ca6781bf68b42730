// The page's mktime (platform/dos/web_mktime.cpp) against the browser's, which it asks once an
// hour: every field and the time it gives must be the browser's own for each hour of a year with
// daylight saving, at the minutes around a change of offset, and for the fields out of their
// ranges a DOS date can hold. Built by emcc and run by node in the zone TZ names
// (tests/web/local_time.sh); exits 1 at a difference.
#include <time.h>

#include <array>
#include <cstdio>

extern "C" time_t _mktime_js(struct tm* tm);  // emscripten's, through the browser's Date

namespace {

int differences = 0;

void compare(int year, int month, int day, int hour, int minute, int second) {
    struct tm ours {};
    ours.tm_year = year;
    ours.tm_mon = month;
    ours.tm_mday = day;
    ours.tm_hour = hour;
    ours.tm_min = minute;
    ours.tm_sec = second;
    ours.tm_isdst = -1;
    struct tm theirs = ours;
    const time_t got = mktime(&ours), expected = _mktime_js(&theirs);
    const std::array<int, 9> a{ours.tm_sec,  ours.tm_min,  ours.tm_hour, ours.tm_mday, ours.tm_mon,
                               ours.tm_year, ours.tm_wday, ours.tm_yday, ours.tm_isdst};
    const std::array<int, 9> b{theirs.tm_sec,  theirs.tm_min,  theirs.tm_hour, theirs.tm_mday, theirs.tm_mon,
                               theirs.tm_year, theirs.tm_wday, theirs.tm_yday, theirs.tm_isdst};
    if (got == expected && a == b) return;
    if (++differences <= 10) {
        std::printf("%d-%02d-%02d %02d:%02d:%02d: %lld (%02d:%02d dst %d), the browser %lld (%02d:%02d dst %d)\n",
                    1900 + year, month + 1, day, hour, minute, second, static_cast<long long>(got), ours.tm_hour,
                    ours.tm_min, ours.tm_isdst, static_cast<long long>(expected), theirs.tm_hour, theirs.tm_min,
                    theirs.tm_isdst);
    }
}

}  // namespace

int main() {
    tzset();
    constexpr std::array<int, 8> minutes{0, 1, 29, 30, 44, 45, 46, 59};
    for (int year : {95, 118}) {
        for (int month = 0; month < 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                for (int hour = 0; hour < 24; ++hour) {
                    for (int minute : minutes) compare(year, month, day, hour, minute, 58);
                }
            }
        }
    }
    // A DOS date's fields reach month 15, day 0, hour 31, minute 63 and second 62.
    for (int month : {-1, 12, 14}) compare(118, month, 10, 12, 0, 0);
    for (int day : {0, 29, 30, 31}) compare(118, 1, day, 12, 0, 0);
    for (int hour : {24, 31}) compare(118, 5, 30, hour, 0, 0);
    compare(118, 5, 30, 23, 63, 62);
    if (differences > 0) {
        std::printf("%d times differ from the browser's\n", differences);
        return 1;
    }
    return 0;
}
