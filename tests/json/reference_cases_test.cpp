// Every archive and table-side case of the reference folder, read at test
// time: the reader's verdict, the compact and pretty encodings and the HMAC of
// the compact bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "services/import_export_service.hpp"

namespace {

namespace fs = std::filesystem;
using dv::ConcoursExport;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The inputs of one reference folder (every file that has an answer beside it).
std::vector<std::string> case_names(const char* folder) {
    std::vector<std::string> names;
    const fs::path dir = fs::path(DV_REFERENCE_DIR) / folder;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".expected")) continue;
        if (fs::exists(e.path().string() + ".expected")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string hmac_hex(std::string_view data) {
    return dv::hmac_sha256_hex(read_file(fs::path(DV_REFERENCE_DIR) / "HMAC_KEY.txt"), data);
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

std::string test_name(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param.substr(0, info.param.find('.'));
    std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return "c" + n;
}

class ArchiveCase : public testing::TestWithParam<std::string> {};

TEST_P(ArchiveCase, AnswersAsExpected) {
    const fs::path input = fs::path(DV_REFERENCE_DIR) / "archive" / GetParam();
    const std::string expected = read_file(input.string() + ".expected");
    EXPECT_EQ(archive_answer(read_file(input)), expected);
}

INSTANTIATE_TEST_SUITE_P(Reference, ArchiveCase, testing::ValuesIn(case_names("archive")), test_name);

class IdsCase : public testing::TestWithParam<std::string> {};

TEST_P(IdsCase, AnswersAsExpected) {
    const fs::path input = fs::path(DV_REFERENCE_DIR) / "ids" / GetParam();
    const std::string expected = trim_final_newline(read_file(input.string() + ".expected"));
    EXPECT_EQ(ids_answer(read_file(input)), expected);
}

INSTANTIATE_TEST_SUITE_P(Reference, IdsCase, testing::ValuesIn(case_names("ids")), test_name);

// The folders are there: an empty listing would pass silently.
TEST(ReferenceFolders, HoldCases) {
    EXPECT_GT(case_names("archive").size(), 70u);
    EXPECT_GT(case_names("ids").size(), 15u);
}

}  // namespace
