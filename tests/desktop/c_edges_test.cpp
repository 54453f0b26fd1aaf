// Every C callback of the desktop layer is made by edge() (gtk_host.hpp), which runs it
// through the guard: a lambda turned into a function pointer by hand, or handed to
// G_CALLBACK as it is, would let an exception into GTK's or WebKit's C frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The line of `text` that holds offset `at`, counted from 1.
std::size_t line_of(const std::string& text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

TEST(CEdges, EveryCallbackOfTheDesktopLayerIsMadeByEdge) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(DV_DESKTOP_DIR)) {
        const fs::path& p = entry.path();
        if (p.extension() != ".cpp" && p.extension() != ".hpp") continue;
        if (p.filename() == "gtk_host.hpp") continue;  // where edge() itself is
        ++files;
        std::ifstream in(p, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t at = text.find("+[]"); at != std::string::npos;
             at = text.find("+[]", at + 1))
            ADD_FAILURE() << p.filename().string() << ":" << line_of(text, at)
                          << ": a lambda made a C callback without edge()";
        const std::string macro = "G_CALLBACK(";
        for (std::size_t at = text.find(macro); at != std::string::npos;
             at = text.find(macro, at + 1)) {
            std::size_t next = at + macro.size();
            while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next])))
                ++next;
            if (text.compare(next, 5, "edge(") != 0)
                ADD_FAILURE() << p.filename().string() << ":" << line_of(text, at)
                              << ": a signal handler without edge()";
        }
    }
    EXPECT_GT(files, 10) << "the desktop layer's sources were not found in " << DV_DESKTOP_DIR;
}

}  // namespace
