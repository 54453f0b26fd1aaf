/*
 * Checks that take_queued_answer removes and returns the first line of an answers file on each
 * call, reads the line cancel as a cancel, and returns nothing once the file is empty or does not
 * exist.
 */
#include "desktop/dialog_answers.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dv::desktop {
namespace {

TEST(DialogAnswers, TakesOneLineAtATimeAndKeepsTheRest) {
    char tmpl[] = "/tmp/dv-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string file = std::string(tmpl) + "/answers";
    {
        std::ofstream out(file);
        // The CRLF after cancel is taken as a plain line end, the blank line is passed over, and a
        // last line with no newline still counts, so the third call gets /tmp/b.csv.
        out << "/tmp/archive concours.json\ncancel\r\n\n/tmp/b.csv";
    }
    auto a = take_queued_answer(file);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->cancel);
    EXPECT_EQ(a->text, "/tmp/archive concours.json");
    auto b = take_queued_answer(file);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->cancel);
    auto c = take_queued_answer(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "/tmp/b.csv");
    EXPECT_FALSE(take_queued_answer(file));                         // empty now
    EXPECT_FALSE(take_queued_answer(std::string(tmpl) + "/none"));  // no file
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace dv::desktop
