// Every table-side case of the reference folder, read at test time: the
// reader's verdict and the compact encoding (the archive cases, whose records
// are the services', are checked in the services' tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "support/reference_cases.hpp"

namespace {

namespace fs = std::filesystem;
using dv::test::case_name;
using dv::test::expected_answer;
using dv::test::read_file;
using dv::test::reference_cases;

std::string ids_answer(const std::string& text) {
    auto read = dv::json::from_json<std::vector<std::int64_t>>(text);
    if (!read) return "ERR " + read.error().message;
    return "OK " + dv::json::to_compact(dv::json::to_value(*read));
}

std::string trim_final_newline(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

class IdsCase : public testing::TestWithParam<fs::path> {};

TEST_P(IdsCase, AnswersAsExpected) {
    EXPECT_EQ(ids_answer(read_file(GetParam())), trim_final_newline(expected_answer(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Reference, IdsCase, testing::ValuesIn(reference_cases("ids")), case_name);

// The folder holds the whole set.
TEST(ReferenceFolders, HoldCases) {
    EXPECT_GT(reference_cases("ids").size(), 15u);
}

}  // namespace
