/*
 * Turns a count of nanoseconds since the Unix epoch into UTC RFC 3339 text. The instant is split
 * into whole seconds and a non-negative fraction, then the seconds into days and second of day,
 * then the days into a calendar date. The fraction is written with the fewest of 3, 6 or 9 digits
 * that shows it exactly.
 */
#include "services/rfc3339.hpp"

#include <chrono>
#include <cstdio>

namespace dv {

namespace {

// Proleptic Gregorian date of a day count since 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Shifts the count so that years run from March 1st, then splits it into 400-year eras of
    // 146097 days; with March first, the leap day ends each year, and the month and year lines
    // below map the date back to January-first years.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

std::string format_rfc3339_utc(std::int64_t unix_nanos) {
    constexpr std::int64_t kNs = 1'000'000'000;
    // Floor division, so instants before 1970 keep a positive fraction.
    std::int64_t secs = unix_nanos / kNs;
    std::int64_t nanos = unix_nanos % kNs;
    // For example, -1 ns gives secs 0 and nanos -1, which become 999999999 and -1; the day split
    // below turns -1 second into day -1 and second 86399, so the text is
    // 1969-12-31T23:59:59.999999999+00:00.
    if (nanos < 0) {
        nanos += kNs;
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t sod = secs % 86400;
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    std::int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);

    char buf[64];
    int len = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d",
                            static_cast<long long>(year), month, day, static_cast<int>(sod / 3600),
                            static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
    std::string out(buf, static_cast<std::size_t>(len));
    if (nanos != 0) {
        // For example, 500000000 ns gives .500, 1000 ns gives .000001, and 1500 ns gives
        // .000001500.
        if (nanos % 1'000'000 == 0)
            len = std::snprintf(buf, sizeof buf, ".%03lld",
                                static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            len = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
        else
            len = std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
        out.append(buf, static_cast<std::size_t>(len));
    }
    out += "+00:00";
    return out;
}

std::string rfc3339_utc_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return format_rfc3339_utc(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}  // namespace dv
