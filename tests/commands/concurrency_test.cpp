/*
 * One test sends score saves from ten threads and ranking reads from the main thread, all at once,
 * through the same router and pool. It checks that every answer succeeds within five seconds, that
 * each table ends on its last pair, and that the final ranking reflects those pairs.
 */
#include "commands/command_fixture.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace dv::test {
namespace {

class Concurrency : public CommandFixture {};

// Scores saved while the ranking is read: 30 saves (three in a row on each of
// ten tables, the tables side by side, as ten score entries would send them)
// and 20 ranking reads, all in flight together. Every call succeeds well
// within the busy time-out and each table keeps its last pair.
TEST_F(Concurrency, FiftyCommandsAtOnce) {
    const std::int64_t c = add_concours("equipes", "classement", 0, 1000);
    const std::int64_t p = add_partie(c, 1);
    std::vector<std::int64_t> tables;
    std::int64_t first_b = 0;
    for (int n = 1; n <= 10; ++n) {
        // Table n seats numero 2n-1 on side A and 2n on side B; first_b is numero 2, on table 1.
        const std::int64_t a =
            exec("INSERT INTO participants (concours_id, numero, joueur1, joueur2) VALUES (" +
                 std::to_string(c) + ", " + std::to_string(2 * n - 1) + ", 'a', 'b')");
        const std::int64_t b =
            exec("INSERT INTO participants (concours_id, numero, joueur1, joueur2) VALUES (" +
                 std::to_string(c) + ", " + std::to_string(2 * n) + ", 'c', 'd')");
        if (n == 1) first_b = b;
        tables.push_back(
            add_table(c, p, n, "[" + std::to_string(a) + "]", "[" + std::to_string(b) + "]"));
    }
    const std::string ranking_args =
        "{\"concoursId\":" + std::to_string(c) + ",\"partieNumero\":1}";
    // scoreB is 1000 - scoreA, so every saved pair sums to 1000.
    auto score_args = [](std::int64_t table, int a) {
        return "{\"id\":" + std::to_string(table) + ",\"scoreA\":" + std::to_string(a) +
               ",\"scoreB\":" + std::to_string(1000 - a) + "}";
    };

    std::vector<Answer> save_answers(30);
    std::vector<std::chrono::steady_clock::duration> save_waits(30);
    std::vector<std::thread> entries;
    std::vector<std::future<Answer>> rankings;
    std::vector<std::chrono::steady_clock::time_point> ranking_sent;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // Thread t saves three times in order on its own table, with scoreA 100(k+1)+t, ending at
        // 300+t. Each answer goes to its own slot t*3+k, so the threads share no element.
        entries.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                const auto sent = std::chrono::steady_clock::now();
                save_answers[t * 3 + k] =
                    call("update_table_score", score_args(tables[t], 100 * (k + 1) + int(t)));
                save_waits[t * 3 + k] = std::chrono::steady_clock::now() - sent;
            }
        });
    }
    // start returns at once, so all twenty reads are in flight while the saves run.
    for (int i = 0; i < 20; ++i) {
        ranking_sent.push_back(std::chrono::steady_clock::now());
        rankings.push_back(start("get_classement_partie", ranking_args));
    }
    for (std::size_t i = 0; i < rankings.size(); ++i) {
        ASSERT_EQ(rankings[i].wait_for(std::chrono::seconds(30)), std::future_status::ready);
        Answer a = rankings[i].get();
        EXPECT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json.front(), '[');
        EXPECT_LT(std::chrono::steady_clock::now() - ranking_sent[i], std::chrono::seconds(5));
    }
    // save_answers and save_waits are read only after join, once every thread has finished writing
    // them.
    for (auto& e : entries) e.join();
    for (std::size_t i = 0; i < save_answers.size(); ++i) {
        EXPECT_TRUE(save_answers[i].ok) << save_answers[i].json;
        EXPECT_EQ(save_answers[i].json, "null");
        EXPECT_LT(save_waits[i], std::chrono::seconds(5));
    }
    // Table t ends on scoreA 300+t and scoreB 1000-(300+t) = 700-t, and the update leaves it
    // "finished".
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::string id = std::to_string(tables[t]);
        EXPECT_EQ(scalar("SELECT score_a AS v FROM tables WHERE id = " + id),
                  300 + std::int64_t(t));
        EXPECT_EQ(scalar("SELECT score_b AS v FROM tables WHERE id = " + id),
                  700 - std::int64_t(t));
        EXPECT_EQ(value_of(text("SELECT etat AS v FROM tables WHERE id = " + id)), "finished");
    }
    // The final ranking sees every last pair.
    const std::string final_ranking = ok("get_classement_partie", ranking_args);
    // Table 1 (t=0) ends at 300/700, so first_b's 700 is the highest total and ranks first.
    EXPECT_NE(
        final_ranking.find("{\"participant_id\":" + std::to_string(first_b) +
                           ",\"numero\":2,\"label\":\"c & d\",\"total_points\":700,\"rang\":1,"),
        std::string::npos)
        << final_ranking;
    // 309 is side A of table 10 (t=9): 300 + 9.
    EXPECT_NE(final_ranking.find("\"total_points\":309"), std::string::npos) << final_ranking;
}

}  // namespace
}  // namespace dv::test
