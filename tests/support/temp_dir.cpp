/*
 * Gives each test its own folder under the system's temporary directory, deleted with all its
 * contents when the TempDir is destroyed, plus helpers to write and read whole files there.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace dv::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp swaps the six trailing X for a unique suffix and creates the folder, so two tests
    // never share one.
    std::string tmpl = (fs::temp_directory_path() / "dv-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = tmpl;
}

// Every step passes an error_code, so the destructor never throws, even if the folder is already
// gone.
TempDir::~TempDir() {
    std::error_code ec;
    // A test may have made parts of the folder read-only.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Owner rights go back on every entry and on the root first; otherwise remove_all could not
    // delete inside a folder a test made read-only.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(std::string_view name, std::string_view content) const {
    const auto p = file(name);
    // The file is truncated, so an existing file ends up holding exactly `content`.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dv::test
