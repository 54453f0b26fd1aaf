// The archive records through the generic JSON layer, on every archive case of
// the reference folder: the reader's verdict, the compact and pretty encodings
// of the value and the HMAC of the compact bytes; and the direct writers give
// the value writers' bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/json.hpp"
#include "json/record.hpp"
#include "services/import_export_service.hpp"
#include "support/json_writers.hpp"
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

class ArchiveCase : public testing::TestWithParam<fs::path> {};

TEST_P(ArchiveCase, AnswersAsExpected) {
    EXPECT_EQ(archive_answer(read_file(GetParam())), expected_answer(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Reference, ArchiveCase, testing::ValuesIn(reference_cases("archive")),
                         case_name);

// The folder holds the whole set.
TEST(ReferenceFolders, HoldArchiveCases) {
    EXPECT_GT(reference_cases("archive").size(), 70u);
}

// On every reference archive that reads.
TEST(DirectWriters, ArchiveRecordsOnReferenceCases) {
    int read = 0;
    for (const auto& input : reference_cases("archive")) {
        auto a = dv::json::from_json<ConcoursExport>(read_file(input));
        if (!a) continue;
        SCOPED_TRACE(input.filename().string());
        dv::test::expect_same_as_value_writers(*a);
        ++read;
    }
    EXPECT_GT(read, 5);
}

}  // namespace
