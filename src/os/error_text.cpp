#include "os/error_text.hpp"

#include <cstring>

namespace dv::os {
namespace {

// strerror_r comes in two shapes; take whichever the C library offers.
[[maybe_unused]] const char* pick(int result, const char* buf) {
    return result == 0 ? buf : nullptr;
}
[[maybe_unused]] const char* pick(const char* result, const char*) {
    return result;
}

}  // namespace

std::string error_text(int errnum) {
    char buf[256] = {};
    const char* text = pick(::strerror_r(errnum, buf, sizeof buf), buf);
    std::string out = text ? text : "Unknown error " + std::to_string(errnum);
    return out + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace dv::os
