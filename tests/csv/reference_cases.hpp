/*
 * Supplies the parameters for value-parameterized reference tests. It lists a folder's input files
 * in a fixed order, reads each file whole with read_bytes, and case_name turns a file name into a
 * test name.
 */
#pragma once
// Lists the cases of one folder of the reference set: every input file that
// has an answer file "<input>.expected" beside it.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dv::csv::test {

inline std::filesystem::path reference_dir(const std::string& folder) {
    return std::filesystem::path(DV_REFERENCE_DIR) / folder;
}

inline std::vector<std::filesystem::path> reference_cases(const std::string& folder) {
    std::vector<std::filesystem::path> cases;
    std::error_code ec;
    // A missing or unreadable folder sets ec instead of throwing, so the case list is then empty.
    for (const auto& entry : std::filesystem::directory_iterator(reference_dir(folder), ec)) {
        const auto& p = entry.path();
        if (p.extension() == ".expected") continue;
        if (std::filesystem::exists(p.string() + ".expected")) cases.push_back(p);
    }
    // Sorting makes the test order independent of the order in which the directory is listed.
    std::sort(cases.begin(), cases.end());
    return cases;
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string case_name(const testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name;
    for (char c : info.param.filename().string())
        name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

}  // namespace dv::csv::test
