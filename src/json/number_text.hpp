#pragma once
// Shortest round-trip texts of a finite double, in the two layouts in use.

#include <string>

namespace dv::json::detail {

// Writer form: "1.0", "12.5", "1e20", "1.5e-7", "-0.0".
std::string shortest_json_number(double d);
// Message form, never with an exponent: "1", "-0", "0.0000001",
// "123456789012345680000000000000".
std::string shortest_plain_number(double d);

}  // namespace dv::json::detail
