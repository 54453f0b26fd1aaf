/*
 * These tests cover the round service in two parts. Pure helpers turn table scores into points per
 * participant, points into a competition ranking, and candidate lists into drawn tables. A
 * database fixture then checks the queries and inserts: the inserts run on a transaction the
 * caller opens, candidates are selected by which name columns are set, and the ranking and draw
 * each read their own range of one tournament's rounds. The fixture's add_concours, add_partie,
 * add_table, exec and scalar seed and inspect the database directly.
 */
#include "services/parties_service.hpp"

#include "services/participants_service.hpp"
#include "services/with_connection.hpp"
#include "support/db_fixture.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace dv::test {
namespace {

// Only the two sides and their scores are set; every other Table field keeps its default.
Table side(std::string a, std::string b, std::optional<std::int64_t> sa,
           std::optional<std::int64_t> sb) {
    Table t;
    t.equipe_a = std::move(a);
    t.equipe_b = std::move(b);
    t.score_a = sa;
    t.score_b = sb;
    return t;
}

TEST(PointsByParticipant, CreditsEverySetScoreToItsSide) {
    // Totals: id 12 gets 90 + 0 - 100 = -10, id 13 gets 90, id 16 gets 10, and id 7 gets 5 twice,
    // making 10. The 50 for "nope" and the 3 for "[]" go to nobody.
    const Table tables[] = {
        side("[12,13]", "[14,15]", 90, std::nullopt),  // side B not set: no entry
        side("[12]", "[16]", 0, 10),                   // a set 0 creates the entry
        side("[7,7]", "nope", 5, 50),                  // id twice: twice; unreadable side: nobody
        side("[12]", "[]", -100, 3),
    };
    const PointsMap points = points_by_participant(tables);
    const PointsMap expected{{12, -10}, {13, 90}, {16, 10}, {7, 10}};
    EXPECT_EQ(points, expected);
    EXPECT_TRUE(points_by_participant({}).empty());
}

Participant person(std::int64_t id, std::int64_t numero, std::optional<std::string> nom,
                   std::optional<std::string> lot = std::nullopt) {
    Participant p;
    p.id = id;
    p.numero = numero;
    p.nom = std::move(nom);
    p.lot = std::move(lot);
    return p;
}

// Ids 2 and 4 tie at 400 and both take rank 2. The next rank is 4, not 3. Id 99 has points but no
// participant, so it is left out.
TEST(BuildClassement, CompetitionRanksTiesByNumeroAndUnknownIdsSkipped) {
    ParticipantIndex index;
    for (auto p : {person(1, 40, "D"), person(2, 10, "A", "Lot"), person(3, 30, "C"),
                   person(4, 20, "B"), person(5, 50, "E")})
        index.emplace(p.id, p);
    const PointsMap points{{1, 300}, {2, 400}, {3, 500}, {4, 400}, {99, 1000}};
    const auto ranking = build_classement(points, index);
    ASSERT_EQ(ranking.size(), 4u);
    const std::vector<std::pair<std::int64_t, std::int64_t>> id_rank = {
        {ranking[0].participant_id, ranking[0].rang},
        {ranking[1].participant_id, ranking[1].rang},
        {ranking[2].participant_id, ranking[2].rang},
        {ranking[3].participant_id, ranking[3].rang}};
    // 500, 400, 400, 300 -> 1, 2, 2, 4; the tie in numero order (10 before 20).
    EXPECT_EQ(id_rank,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 1}, {2, 2}, {4, 2}, {1, 4}}));
    // Field order is participant id, numero, nom, total points, rank, then lot.
    EXPECT_EQ(ranking[1], (ClassementEntry{2, 10, "A", 400, 2, "Lot"}));

    // A single participant ranks first even with negative points, and any number of equal totals
    // all share rank 1.
    EXPECT_EQ(build_classement({{5, -3}}, index),
              (std::vector<ClassementEntry>{{5, 50, "E", -3, 1, std::nullopt}}));
    const auto equal = build_classement({{1, 7}, {2, 7}, {3, 7}}, index);
    for (const auto& e : equal) EXPECT_EQ(e.rang, 1);
    EXPECT_TRUE(build_classement({}, index).empty());
}

// When nom is set it wins, even when it is empty. Otherwise the label joins joueur1 and joueur2
// with " & ", and a missing player counts as empty.
TEST(ParticipantLabel, NomElsePlayers) {
    Participant p;
    EXPECT_EQ(participant_label(p), " & ");
    p.joueur1 = "Anne";
    EXPECT_EQ(participant_label(p), "Anne & ");
    p.joueur2 = "Paul";
    EXPECT_EQ(participant_label(p), "Anne & Paul");
    p.nom = "";
    EXPECT_EQ(participant_label(p), "");
    p.nom = "Martin";
    EXPECT_EQ(participant_label(p), "Martin");
}

// With true each side has one candidate, with false two. Sides fill from the front in list order
// and tables are numbered from 1. Candidates left over after the last full table (5, and 9) get no
// table, and too few for one table gives none.
TEST(Draw, FormTablesFromTheFront) {
    const std::int64_t five[] = {5, 4, 3, 2, 1};
    EXPECT_EQ(form_tables(five, true),
              (std::vector<TableInsert>{{1, "[5]", "[4]"}, {2, "[3]", "[2]"}}));
    const std::int64_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(form_tables(nine, false),
              (std::vector<TableInsert>{{1, "[1,2]", "[3,4]"}, {2, "[5,6]", "[7,8]"}}));
    const std::int64_t three[] = {1, 2, 3};
    EXPECT_TRUE(form_tables(three, false).empty());
    EXPECT_TRUE(form_tables(std::span<const std::int64_t>(three, 1), true).empty());
}

// The result is in falling points, and a candidate without an entry counts as 0. So 3 comes after
// 1 (both 0), and ties keep list order: 2 before 4.
TEST(Draw, OrderByPointsIsStable) {
    std::vector<std::int64_t> c = {1, 2, 3, 4, 5, 6};
    order_by_points(c, {{2, 10}, {4, 10}, {5, -1}, {6, 20}, {1, 0}});
    EXPECT_EQ(c, (std::vector<std::int64_t>{6, 2, 4, 1, 3, 5}));
}

// Four candidates have 24 orders, so 24000 rounds expect about 1000 each. With a fixed seed the
// counts are the same on every run.
TEST(Draw, ShuffleReachesEveryPermutationEvenly) {
    std::mt19937_64 rng(12345);
    std::map<std::vector<std::int64_t>, int> seen;
    const int rounds = 24000;
    for (int i = 0; i < rounds; ++i) {
        std::vector<std::int64_t> c = {1, 2, 3, 4};
        shuffle_candidates(c, rng);
        ++seen[c];
    }
    ASSERT_EQ(seen.size(), 24u);
    for (const auto& [perm, count] : seen) {
        EXPECT_GT(count, 800);  // about 1000 each
        EXPECT_LT(count, 1200);
    }
    std::vector<std::int64_t> empty;
    shuffle_candidates(empty, rng);
    EXPECT_TRUE(empty.empty());
}

class PartiesService : public test::DbFixture {};

// Everything runs in one transaction, as the archive import does.
TEST_F(PartiesService, OperationsOnTheCallersTransaction) {
    const std::int64_t c = add_concours("individuel");
    // On one transaction, as the archive import runs them.
    std::optional<Result<std::vector<ParticipantNumero>>> numeros;
    std::optional<Result<std::int64_t>> round;
    std::optional<Result<void>> dup;
    const ParticipantInsert solo{7, "Solo", std::nullopt, std::nullopt, "Lot"};
    const ParticipantInsert team{3, std::nullopt, "A", "B", std::nullopt};
    const ParticipantInsert again{7, "Again", std::nullopt, std::nullopt, std::nullopt};
    auto done =
        with_transaction(pool(), db::TxMode::Immediate, [&](db::Connection& conn) -> Result<void> {
            if (auto r = insert_participant(conn, solo, c); !r) return r;
            if (auto r = insert_participant(conn, team, c); !r) return r;
            numeros = get_participant_numeros_by_concours(conn, c);
            round = insert_partie(conn, c, 2, "finished");
            // Numero 7 is already taken, so this insert fails. The work ignores that failure and
            // returns success, so the transaction still commits the first two inserts.
            dup = insert_participant(conn, again, c);
            return {};
        });
    ASSERT_TRUE(done.has_value()) << app_error_message(done.error());
    ASSERT_TRUE(numeros && numeros->has_value());
    ASSERT_EQ((*numeros)->size(), 2u);
    std::set<std::int64_t> seen;
    for (const auto& n : **numeros) seen.insert(n.numero);
    EXPECT_EQ(seen, (std::set<std::int64_t>{3, 7}));
    ASSERT_TRUE(round && round->has_value());
    ASSERT_TRUE(dup);
    ASSERT_FALSE(dup->has_value());
    // In SQLite, extended code 2067 is a unique-constraint failure.
    EXPECT_NE(app_error_message(dup->error()).find("(code: 2067)"), std::string::npos);

    auto parties = get_parties_by_concours(pool(), c);
    ASSERT_TRUE(parties.has_value());
    ASSERT_EQ(parties->size(), 1u);
    EXPECT_EQ((*parties)[0].id, **round);
    EXPECT_EQ((*parties)[0].etat, "finished");
    auto participants = get_participants_by_concours(pool(), c);
    ASSERT_TRUE(participants.has_value());
    ASSERT_EQ(participants->size(), 2u);
    // Solo, inserted first with numero 7, comes back second. So rows are not returned in insertion
    // order; numero 3 precedes 7.
    EXPECT_EQ((*participants)[1].lot, "Lot");
}

TEST_F(PartiesService, CandidateQueriesSelectByNameColumns) {
    const std::int64_t c = add_concours();
    const std::string sc = std::to_string(c);
    const std::int64_t all =
        exec("INSERT INTO participants (concours_id, numero, nom, joueur1, joueur2) VALUES (" + sc +
             ", 4, 'n', 'a', 'b')");
    exec("INSERT INTO participants (concours_id, numero, joueur1) VALUES (" + sc + ", 3, 'a')");
    const std::int64_t solo =
        exec("INSERT INTO participants (concours_id, numero, nom) VALUES (" + sc + ", 2, 'n')");
    const std::int64_t team =
        exec("INSERT INTO participants (concours_id, numero, joueur1, joueur2) VALUES (" + sc +
             ", 1, 'a', 'b')");
    // A row with both players counts as a team even when it also has a nom, and only then. The row
    // with joueur1 alone is in neither list.
    EXPECT_EQ(value_of(get_team_ids_by_concours(pool(), c)),
              (std::vector<std::int64_t>{team, all}));
    EXPECT_EQ(value_of(get_player_ids_by_concours(pool(), c)), (std::vector<std::int64_t>{solo}));
}

// The ranking counts the tournament's rounds up to its number, and the draw by ranking
// those strictly before its round; another tournament's tables count for neither.
TEST_F(PartiesService, RankingAndDrawReadTheirRounds) {
    const std::int64_t c = add_concours();
    const std::int64_t other = add_concours();
    std::map<int, std::int64_t> person;
    for (int n = 1; n <= 3; ++n)
        person[n] = exec("INSERT INTO participants (concours_id, numero, nom) VALUES (" +
                         std::to_string(c) + ", " + std::to_string(n) + ", 'P')");
    for (int n = 1; n <= 3; ++n)
        add_table(c, add_partie(c, n), 1, "[" + std::to_string(person[n]) + "]", "[]", n, 0);
    // The same participant credited in round 1 of another tournament.
    add_table(other, add_partie(other, 1), 1, "[" + std::to_string(person[1]) + "]", "[]", 1000, 0);
    auto ranked = [&](std::int64_t upto) {
        std::string s;
        for (const auto& e : value_of(get_classement_partie(pool(), c, upto)))
            s += "[" + std::to_string(e.participant_id) + "]" + std::to_string(e.total_points);
        return s;
    };
    const auto id = [&](int n) { return "[" + std::to_string(person[n]) + "]"; };
    EXPECT_EQ(ranked(2), id(2) + "2" + id(1) + "1");
    EXPECT_EQ(ranked(3), id(3) + "3" + id(2) + "2" + id(1) + "1");
    // Up to round 0 there is no round to count, so the ranking is empty.
    EXPECT_EQ(ranked(0), "");

    auto sides = [](const Result<std::vector<Table>>& r) {
        std::string s;
        for (const auto& t : *r) s += t.equipe_a;
        return s;
    };
    auto conn = value_of(pool().acquire());
    // Only rounds strictly before the given one are read: before 3 gives rounds 1 and 2, and
    // before 1 gives none.
    EXPECT_EQ(sides(get_tables_before_partie(*conn, c, 3)), id(1) + id(2));
    EXPECT_EQ(sides(get_tables_before_partie(*conn, c, 2)), id(1));
    EXPECT_EQ(sides(get_tables_before_partie(*conn, c, 1)), "");
}

}  // namespace
}  // namespace dv::test
