// Every archive and table-side case of the reference folder, read at test
// time: the reader's verdict, the compact and pretty encodings and the HMAC of
// the compact bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "services/import_export_service.hpp"
#include "support/reference_cases.hpp"

namespace {

namespace fs = std::filesystem;
using dv::ConcoursExport;
using dv::test::case_name;
using dv::test::expected_answer;
using dv::test::read_file;
using dv::test::reference_cases;

std::string hmac_hex(std::string_view data) {
    return dv::hmac_sha256_hex(read_file(dv::test::reference_path("HMAC_KEY.txt")), data);
}

std::string archive_answer(const std::string& text) {
    if (!dv::json::is_valid_utf8(text))
        return "READ_ERROR: " + std::string(dv::json::invalid_utf8_message) + "\n";
    auto read = dv::json::from_json<ConcoursExport>(text);
    if (!read) return "JSON_ERROR: " + read.error().message + "\n";
    const dv::json::Value v = dv::json::to_value(*read);
    const std::string compact = dv::json::to_compact(v);
    return "OK\nCOMPACT: " + compact + "\nHMAC: " + hmac_hex(compact) + "\nPRETTY:\n" +
           dv::json::to_pretty(v) + "\n";
}

std::string ids_answer(const std::string& text) {
    auto read = dv::json::from_json<std::vector<std::int64_t>>(text);
    if (!read) return "ERR " + read.error().message;
    return "OK " + dv::json::to_compact(dv::json::to_value(*read));
}

std::string trim_final_newline(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

class ArchiveCase : public testing::TestWithParam<fs::path> {};

TEST_P(ArchiveCase, AnswersAsExpected) {
    EXPECT_EQ(archive_answer(read_file(GetParam())), expected_answer(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Reference, ArchiveCase, testing::ValuesIn(reference_cases("archive")), case_name);

class IdsCase : public testing::TestWithParam<fs::path> {};

TEST_P(IdsCase, AnswersAsExpected) {
    EXPECT_EQ(ids_answer(read_file(GetParam())), trim_final_newline(expected_answer(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Reference, IdsCase, testing::ValuesIn(reference_cases("ids")), case_name);

// The folders hold the whole set.
TEST(ReferenceFolders, HoldCases) {
    EXPECT_GT(reference_cases("archive").size(), 70u);
    EXPECT_GT(reference_cases("ids").size(), 15u);
}

}  // namespace
