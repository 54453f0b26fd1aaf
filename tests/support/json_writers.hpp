#pragma once
// The writers that go straight from a record against the value writers: for a
// test, the same bytes, compact and pretty, and the append forms keep what the
// buffer held.

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/record.hpp"

namespace dv::test {

template <class T>
void expect_same_as_value_writers(const T& x) {
    const dv::json::Value v = dv::json::to_value(x);
    EXPECT_EQ(dv::json::to_compact_text(x), dv::json::to_compact(v));
    EXPECT_EQ(dv::json::to_pretty_text(x), dv::json::to_pretty(v));
    std::string compact = "head";
    dv::json::append_compact_text(compact, x);
    EXPECT_EQ(compact, "head" + dv::json::to_compact(v));
    std::string pretty = "head";
    dv::json::append_pretty_text(pretty, x);
    EXPECT_EQ(pretty, "head" + dv::json::to_pretty(v));
}

}  // namespace dv::test
