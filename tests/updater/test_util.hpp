// Small helpers shared by the updater tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dv::test {

// Builds the fixture path under the source tree named by the DV_SOURCE_DIR macro, so tests find
// fixtures whatever their working directory.
inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(DV_SOURCE_DIR) / "tests/updater/fixtures" / name;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Throws instead of returning an empty text, so a missing fixture fails the test visibly and
    // is not taken for an empty file.
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, std::string_view content) {
    // Binary mode writes the bytes exactly as given, with no newline translation.
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Standard Base64 with '=' padding. The loop turns each whole 3-byte group into 4 characters, and
// a tail of 1 or 2 bytes becomes 4 characters ending in "==" or "=". For example, 7 bytes give two
// loop groups plus a one-byte tail, 12 characters in all.
inline std::string base64_encode(std::string_view in) {
    static constexpr char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    if (i < in.size()) {
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A fresh folder, removed with its content at the end of the test.
class TempDir {
  public:
    // mkdtemp creates the folder and overwrites the trailing XXXXXX in place. That is why the
    // pattern is a mutable string whose buffer is passed in and then kept as the path.
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dv-updater-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Copying is deleted so that exactly one object owns, and later removes, each folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // Errors go into ec so the destructor never throws, even when removal fails.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace dv::test
