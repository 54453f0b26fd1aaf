#pragma once
// The archive's `exported_at` text: UTC, "+00:00", the fraction of the second
// left out when zero, else 3, 6 or 9 digits (whole milli-, micro-seconds, or
// anything else).

#include <cstdint>
#include <string>

namespace dv {

// `unix_nanos`: nanoseconds since 1970-01-01T00:00:00 UTC (negative before).
std::string format_rfc3339_utc(std::int64_t unix_nanos);

// The system clock, read once, in the same form.
std::string rfc3339_utc_now();

}  // namespace dv
