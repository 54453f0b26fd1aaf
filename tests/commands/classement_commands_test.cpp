/*
 * These tests check get_classement_partie end to end through the router. Each one builds an
 * individual tournament with three rounds, inserts participants with raw SQL, seats them on tables
 * with scores and states, and compares the ranking JSON. Together they show how side texts are
 * turned into participants, which rounds count up to partieNumero, how labels are formed, and how
 * ties share a rank.
 */
#include "commands/command_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dv::test {
namespace {

class RankingCommand : public CommandFixture {
  protected:
    // The base SetUp must run first, since add_concours and add_partie use its database. Round ids
    // are stored under their round number, 1 to 3.
    void SetUp() override {
        CommandFixture::SetUp();
        c_ = add_concours("individuel", "classement");
        for (int n = 1; n <= 3; ++n) round_[n] = add_partie(c_, n);
    }
    // cols and values each begin with their own comma, so passing "" for both inserts only
    // concours_id and numero. The value exec returns is used as the participant id.
    std::int64_t person(std::int64_t numero, const std::string& cols, const std::string& values) {
        return exec("INSERT INTO participants (concours_id, numero" + cols + ") VALUES (" +
                    std::to_string(c_) + ", " + std::to_string(numero) + values + ")");
    }
    // Every table is numbered 1, and etat defaults to "finished". A nullopt score leaves that side
    // unset.
    void table(int round, const std::string& a, const std::string& b,
               std::optional<std::int64_t> sa, std::optional<std::int64_t> sb,
               const std::string& etat = "finished") {
        add_table(c_, round_[round], 1, a, b, sa, sb, etat);
    }
    // upto is sent as partieNumero: only rounds numbered up to it are summed.
    std::string ranking(std::int64_t upto) {
        return ok("get_classement_partie", "{\"concoursId\":" + std::to_string(c_) +
                                               ",\"partieNumero\":" + std::to_string(upto) + "}");
    }
    std::int64_t c_ = 0;
    // Sized 4 so that round numbers 1..3 index it directly; slot 0 is unused.
    std::int64_t round_[4] = {};
};

// Totals 500, 400, 400, 300 give ranks 1, 2, 2, 4: tied totals share a rank, and the next rank
// skips by the number tied. The label is nom when set, otherwise joueur1 & joueur2 with an unset
// part left empty, as in "Zoé & " and " & ". The error_sum table still counts, which gives d its
// 300.
TEST_F(RankingCommand, CompetitionRanksLabelsAndPrizes) {
    const auto a = person(1, ", nom, lot", ", 'Martin', 'Jambon'");
    const auto b = person(2, ", joueur1, joueur2", ", 'Anne', 'Paul'");
    const auto c = person(3, ", joueur1", ", 'Zoé'");
    const auto d = person(4, "", "");
    const auto s = [](std::int64_t id) { return std::to_string(id); };
    table(1, "[" + s(a) + "]", "[" + s(b) + "]", 500, 400);
    table(1, "[" + s(d) + "]", "[" + s(c) + "]", 300, 400, "error_sum");
    EXPECT_EQ(ranking(1), "[{\"participant_id\":" + s(a) +
                              ",\"numero\":1,\"label\":\"Martin\",\"total_points\":500,"
                              "\"rang\":1,\"lot\":\"Jambon\"},"
                              "{\"participant_id\":" +
                              s(b) +
                              ",\"numero\":2,\"label\":\"Anne & Paul\",\"total_points\":400,"
                              "\"rang\":2,\"lot\":null},"
                              "{\"participant_id\":" +
                              s(c) +
                              ",\"numero\":3,\"label\":\"Zoé & \",\"total_points\":400,"
                              "\"rang\":2,\"lot\":null},"
                              "{\"participant_id\":" +
                              s(d) +
                              ",\"numero\":4,\"label\":\" & \",\"total_points\":300,"
                              "\"rang\":4,\"lot\":null}]");
}

// Only participants credited on some counted table appear, and a set 0 counts as a credit.
TEST_F(RankingCommand, RoundsConsideredAndSidesCredited) {
    const auto p1 = person(1, ", nom", ", 'A'");
    const auto p2 = person(2, ", nom", ", 'B'");
    const auto p3 = person(3, ", nom", ", 'C'");
    const auto p4 = person(4, ", nom", ", 'D'");
    const auto s = [](std::int64_t id) { return std::to_string(id); };
    // No tables yet: the list is empty.
    EXPECT_EQ(ranking(3), "[]");
    // Round 1: partners 1 and 2 share 90; side B not set credits nobody.
    table(1, "[" + s(p1) + ", " + s(p2) + "]", "[" + s(p3) + "," + s(p4) + "]", 90, std::nullopt,
          "waiting");
    // Round 2: a side that does not read, a deleted participant (999), and a set 0.
    table(2, "[" + s(p1) + ",]", "[999," + s(p3) + "]", 1000, 0);
    // Round 3 only counts from 3 on.
    table(3, "[" + s(p4) + "]", "[" + s(p2) + "," + s(p2) + "]", 5, 7);

    // partieNumero 0 counts no round, so nothing is listed.
    EXPECT_EQ(ranking(0), "[]");
    const std::string r1 = ranking(1);
    EXPECT_NE(r1.find("{\"participant_id\":" + s(p1) +
                      ",\"numero\":1,\"label\":\"A\",\"total_points\":90,\"rang\":1"),
              std::string::npos)
        << r1;
    EXPECT_NE(r1.find("{\"participant_id\":" + s(p2) +
                      ",\"numero\":2,\"label\":\"B\",\"total_points\":90,\"rang\":1"),
              std::string::npos)
        << r1;
    EXPECT_EQ(r1.find("\"label\":\"C\""), std::string::npos) << r1;

    const std::string r2 = ranking(2);
    // A and B share rank 1 at 90, so C, at 0, is third. D does not appear because its only table
    // is in round 3.
    EXPECT_NE(r2.find("\"label\":\"C\",\"total_points\":0,\"rang\":3"), std::string::npos) << r2;
    EXPECT_EQ(r2.find("999"), std::string::npos) << r2;
    EXPECT_EQ(r2.find("\"label\":\"D\""), std::string::npos) << r2;

    const std::string r3 = ranking(99);  // above the number of rounds: every round
    EXPECT_NE(r3.find("\"label\":\"B\",\"total_points\":104,\"rang\":1"), std::string::npos)
        << r3;  // 90 + 7 twice
    EXPECT_NE(r3.find("\"label\":\"A\",\"total_points\":90,\"rang\":2"), std::string::npos) << r3;
    EXPECT_NE(r3.find("\"label\":\"D\",\"total_points\":5,\"rang\":3"), std::string::npos) << r3;
    EXPECT_NE(r3.find("\"label\":\"C\",\"total_points\":0,\"rang\":4"), std::string::npos) << r3;

    // A tournament id that does not exist gives an empty list, not an error.
    EXPECT_EQ(ok("get_classement_partie", "{\"concoursId\":999,\"partieNumero\":3}"), "[]");
}

// Twelve participants are inserted in descending numero order. Each is alone on side A with 100,
// and side B is empty and unset.
TEST_F(RankingCommand, TiesReadTheSameEveryTime) {
    const auto s = [](std::int64_t id) { return std::to_string(id); };
    std::string sides;
    for (int n = 12; n >= 1; --n) {
        const auto id = person(n, ", nom", ", 'P" + std::to_string(n) + "'");
        table(1, "[" + s(id) + "]", "[]", 100, std::nullopt);
    }
    const std::string first = ranking(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ranking(1), first);
    // All equal: all first, listed by numero.
    EXPECT_EQ(first.find("\"rang\":2"), std::string::npos);
    // The comma after the number matters: without it, "numero":1 would also match "numero":10, 11
    // and 12.
    EXPECT_LT(first.find("\"numero\":1,"), first.find("\"numero\":2,"));
    EXPECT_LT(first.find("\"numero\":11,"), first.find("\"numero\":12,"));
}

}  // namespace
}  // namespace dv::test
