#pragma once

// A fresh, empty folder for one test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>
#include <string_view>

namespace dv::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // The path of `name` inside the folder (nothing is created).
    std::filesystem::path file(std::string_view name) const {
        return path_ / std::filesystem::path(name);
    }
    // Creates `name` (empty, or with `content`) and gives its path.
    std::filesystem::path write(std::string_view name, std::string_view content = {}) const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file, as bytes.
std::string read_file(const std::filesystem::path& p);

}  // namespace dv::test
