/*
 * Pops one answer off a queue file. The first line after any leading line breaks is removed and
 * returned, and everything after it is written back. The line "cancel" becomes a cancelled answer,
 * and any other line is returned as its text.
 */
#include "desktop/dialog_answers.hpp"

#include <fstream>
#include <iterator>

namespace dv::desktop {

std::optional<QueuedAnswer> take_queued_answer(const std::string& file) {
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Skip blank lines before the answer.
    std::size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    // A file holding only line breaks gives nullopt and is left as it was.
    if (start >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With no newline left, the file is truncated to empty.
    std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << rest;
    }
    if (line == "cancel") return QueuedAnswer{true, {}};
    return QueuedAnswer{false, line};
}

}  // namespace dv::desktop
