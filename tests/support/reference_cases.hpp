#pragma once
// The reference cases of the file readers and writers, kept in
// tests/fixtures/reference: one folder per reader or writer, each input file
// beside its answer "<input>.expected".

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace dv::test {

// A file or folder of the reference set ("HMAC_KEY.txt", "archive", …).
inline std::filesystem::path reference_path(std::string_view relative) {
    return std::filesystem::path(DV_REFERENCE_DIR) / relative;
}

// The inputs of one folder that have an answer, in name order. A folder
// without any stops the test program: an empty list would pass unseen.
inline std::vector<std::filesystem::path> reference_cases(std::string_view folder) {
    std::vector<std::filesystem::path> cases;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(reference_path(folder), ec)) {
        const auto& p = entry.path();
        if (p.extension() != ".expected" && std::filesystem::exists(p.string() + ".expected"))
            cases.push_back(p);
    }
    if (cases.empty()) {
        std::fprintf(stderr, "no reference case in %s\n", reference_path(folder).c_str());
        std::abort();
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

// The answer beside an input.
inline std::string expected_answer(const std::filesystem::path& input) {
    return read_file(input.string() + ".expected");
}

// The test's name: the input's file name, its other characters as '_'.
inline std::string case_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name = info.param.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

}  // namespace dv::test
