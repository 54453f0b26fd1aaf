#pragma once
// The value held by a std::expected or a std::optional, for a test: an empty
// one fails the test with its error's text (gtest reports the exception)
// where dereferencing it would crash the test program.

#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace dv::test {

template <class E>
std::string error_text(const E& e) {
    if constexpr (requires { app_error_message(e); })
        return app_error_message(e);
    else if constexpr (requires { e.message(); })
        return std::string(e.message());
    else if constexpr (requires { e.message; })
        return std::string(e.message);
    else if constexpr (std::is_convertible_v<const E&, std::string>)
        return std::string(e);
    else
        return "an error";
}

template <class T, class E>
T value_of(std::expected<T, E>&& r) {
    if (!r) throw std::runtime_error("expected a value, got: " + error_text(r.error()));
    return std::move(*r);
}

template <class T, class E>
const T& value_of(const std::expected<T, E>& r) {
    if (!r) throw std::runtime_error("expected a value, got: " + error_text(r.error()));
    return *r;
}

template <class T>
T value_of(std::optional<T>&& o) {
    if (!o) throw std::runtime_error("expected a value, got none");
    return std::move(*o);
}

}  // namespace dv::test
