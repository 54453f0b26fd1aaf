/*
 * Exercises the round commands through the command fixture, from creating rounds, reading them and
 * setting their state to checking whether they can be finalized and drawing their tables, and
 * compares each answer with what the database holds afterwards. The RoundCommands fixture inserts
 * participants straight into the database with SQL and reads drawn tables back through get_tables.
 * It also folds each draw answer into one "ok …" or "err …" string, so a single comparison checks
 * both the outcome and the payload. Most tests first build a concours, its rounds and
 * earlier-round score tables, then draw and inspect the seating, the round's state and the table
 * count. Some install a database trigger that aborts one insert, to show that a failed write
 * leaves nothing behind.
 */
#include "commands/command_fixture.hpp"

#include "json/json.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dv::test {
namespace {

// JSON-quoted error that commands answer when a lookup by id or number finds no row. It is used
// for get_partie with an unknown round number and for a draw on an unknown round id.
const std::string kMissingRow = as_json_string(
    "Erreur base de données: no rows returned by a query that expected to return at least one row");

class RoundCommands : public CommandFixture {
  protected:
    // Ids are spliced into SQL and JSON as decimal text. This is safe here only because every
    // value is an integer produced by the test itself.
    std::string sid(std::int64_t v) { return std::to_string(v); }
    std::int64_t partie(std::int64_t concours, std::int64_t numero) {
        return add_partie(concours, numero);
    }
    // A participant with both joueur1 and joueur2 set. This is what team mode draws; the returned
    // value is used as the participant's id when matched against drawn sides.
    std::int64_t team(std::int64_t concours, std::int64_t numero) {
        return exec("INSERT INTO participants (concours_id, numero, joueur1, joueur2) VALUES (" +
                    sid(concours) + ", " + sid(numero) + ", 'a', 'b')");
    }
    // A participant with only nom set, named "p" plus its numero. This is what individual mode
    // draws; team mode ignores it.
    std::int64_t player(std::int64_t concours, std::int64_t numero) {
        return exec("INSERT INTO participants (concours_id, numero, nom) VALUES (" + sid(concours) +
                    ", " + sid(numero) + ", 'p" + sid(numero) + "')");
    }
    // Always writes table number 1 with the helper's default state. Tests use it to record an
    // earlier round's scores, and a side may be "[]" when a score belongs to one entry alone.
    void table(std::int64_t concours, std::int64_t partie_id, const std::string& a,
               const std::string& b, std::optional<std::int64_t> sa,
               std::optional<std::int64_t> sb) {
        add_table(concours, partie_id, 1, a, b, sa, sb);
    }
    // One table of a round as get_tables reports it, with both sides decoded into participant ids
    // and a flag telling whether any score was written.
    struct Drawn {
        std::int64_t numero;
        std::vector<std::int64_t> a, b;
        std::string etat;
        bool scored;
    };
    // The sides are stored as JSON text inside the JSON answer, so each table's equipe_a and
    // equipe_b strings are parsed a second time to get their id arrays.
    std::vector<Drawn> drawn(std::int64_t partie_id) {
        auto list = json::parse(ok("get_tables", "{\"partieId\":" + sid(partie_id) + "}"));
        std::vector<Drawn> out;
        // An unparsable answer yields an empty list, so the caller's size assertion fails instead
        // of the loop dereferencing nothing.
        if (!list) return out;
        for (const json::Value& t : list->as_array()) {
            Drawn d;
            d.numero = t.find("numero")->as_int();
            const auto side_a = value_of(json::parse(t.find("equipe_a")->as_string()));
            const auto side_b = value_of(json::parse(t.find("equipe_b")->as_string()));
            for (const auto& v : side_a.as_array()) d.a.push_back(v.as_int());
            for (const auto& v : side_b.as_array()) d.b.push_back(v.as_int());
            d.etat = t.find("etat")->as_string();
            // A table counts as scored as soon as either side has a non-null score.
            d.scored = !t.find("score_a")->is_null() || !t.find("score_b")->is_null();
            out.push_back(d);
        }
        return out;
    }
    std::string draw(std::int64_t partie_id) {
        Answer a = call("effectuer_tirage", "{\"partieId\":" + sid(partie_id) + "}");
        return (a.ok ? "ok " : "err ") + a.json;
    }
    // Reads the round's state directly from the parties table, bypassing the commands under test.
    std::string etat(std::int64_t partie_id) {
        return value_of(text("SELECT etat AS v FROM parties WHERE id = " + sid(partie_id)));
    }
    std::int64_t tables_of(std::int64_t partie_id) {
        return scalar("SELECT COUNT(*) AS v FROM tables WHERE partie_id = " + sid(partie_id));
    }
};

// Rounds are numbered 1..n in the order get_parties returns them, start "pending", and belong to
// the concours given.
TEST_F(RoundCommands, CreatePartiesNumbersFromOne) {
    const std::int64_t c = add_concours();
    EXPECT_EQ(ok("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":3}"), "null");
    auto list = json::parse(ok("get_parties", "{\"concoursId\":" + sid(c) + "}"));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->as_array().size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i) {
        const json::Value& p = list->as_array()[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.find("numero")->as_int(), i + 1);
        EXPECT_EQ(p.find("etat")->as_string(), "pending");
        EXPECT_EQ(p.find("concours_id")->as_int(), c);
    }
    // A count of zero is accepted and writes nothing, so the three earlier rounds remain the only
    // rows.
    EXPECT_EQ(ok("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":0}"), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 3);
    // A second call creates nothing; a larger count adds only the missing numbers.
    EXPECT_EQ(ok("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":3}"), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 3);
    // With round 2 removed, asking for 4 rounds re-creates 2 and adds 4 while keeping 1 and 3. The
    // numbers read back are therefore "1,2,3,4" with no duplicate.
    exec("DELETE FROM parties WHERE numero = 2");
    EXPECT_EQ(ok("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":4}"), "null");
    EXPECT_EQ(
        text("SELECT group_concat(numero) AS v FROM (SELECT numero FROM parties ORDER BY numero)"),
        "1,2,3,4");

    // An unknown concours fails inside the database. Only the message prefix is fixed, and the
    // refused call leaves no row behind.
    const std::string fk = err("create_parties", "{\"concoursId\":999,\"nbParties\":3}");
    EXPECT_EQ(fk.rfind("\"Erreur base de données: ", 0), 0u) << fk;
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties WHERE concours_id = 999"), 0);
    EXPECT_EQ(ok("get_parties", "{\"concoursId\":999}"), "[]");
}

// A count of rounds outside 0..100 is refused before anything is written, and the
// rounds of one call are written in one transaction: all of them, or none.
TEST_F(RoundCommands, CreatePartiesIsBoundedAndWholeOrNothing) {
    const std::int64_t c = add_concours();
    // 1000000000000000000 still fits in a 64-bit integer, so it is refused by the 0..100 range
    // check rather than while the argument is read.
    for (const char* n : {"-1", "101", "1000000000000000000"}) {
        EXPECT_EQ(err("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":" + n + "}"),
                  as_json_string("Le nombre de parties doit être compris entre 0 et 100"))
            << n;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 0);

    // The trigger aborts only the insert of round 7. A 10-round call therefore fails midway, after
    // rounds 1 to 6 would already have been inserted.
    exec(
        "CREATE TRIGGER refuse_7 BEFORE INSERT ON parties WHEN NEW.numero = 7 "
        "BEGIN SELECT RAISE(ABORT, 'round 7 refused'); END");
    EXPECT_EQ(
        err("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":10}"),
        as_json_string(
            "Erreur base de données: error returned from database: (code: 1811) round 7 refused"));
    // Zero rows after the failure shows that rounds 1 to 6 were rolled back with round 7.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 0);
    exec("DROP TRIGGER refuse_7");

    // 100 is the inclusive upper bound, so exactly 100 rounds, numbered up to 100, are written.
    EXPECT_EQ(ok("create_parties", "{\"concoursId\":" + sid(c) + ",\"nbParties\":100}"), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 100);
    EXPECT_EQ(scalar("SELECT MAX(numero) AS v FROM parties"), 100);
}

TEST_F(RoundCommands, GetPartieSetEtatCanFinalize) {
    const std::int64_t c = add_concours();
    const std::int64_t p1 = partie(c, 1);
    partie(c, 2);
    // The answer must start with id, concours_id, numero and etat in that order. The remaining
    // fields are left unchecked by comparing only this prefix.
    const std::string one = ok("get_partie", "{\"concoursId\":" + sid(c) + ",\"numeroPartie\":1}");
    EXPECT_EQ(one.rfind("{\"id\":" + sid(p1) + ",\"concours_id\":" + sid(c) +
                            ",\"numero\":1,\"etat\":\"pending\",",
                        0),
              0u)
        << one;
    // Only rounds 1 and 2 exist, so number 4 gives the missing-row error.
    EXPECT_EQ(err("get_partie", "{\"concoursId\":" + sid(c) + ",\"numeroPartie\":4}"), kMissingRow);

    // Any text is accepted as a new state; "Hors liste" is stored as given.
    EXPECT_EQ(ok("set_etat_partie", "{\"partieId\":" + sid(p1) + ",\"nouvelEtat\":\"Hors liste\"}"),
              "null");
    EXPECT_EQ(etat(p1), "Hors liste");
    // An unknown round id still answers null and raises no error.
    EXPECT_EQ(ok("set_etat_partie", "{\"partieId\":999,\"nouvelEtat\":\"finished\"}"), "null");

    EXPECT_EQ(ok("can_finalize_partie", "{\"partieId\":" + sid(p1) + "}"), "true");  // no table
    // An unknown round, like a round with no table, reads as finalizable.
    EXPECT_EQ(ok("can_finalize_partie", "{\"partieId\":999}"), "true");
    add_table(c, p1, 1, "[1]", "[2]", std::nullopt, std::nullopt, "finished");
    add_table(c, p1, 2, "[3]", "[4]", std::nullopt, std::nullopt, "waiting");
    // One table still "waiting" blocks finalizing even though the other is "finished".
    EXPECT_EQ(ok("can_finalize_partie", "{\"partieId\":" + sid(p1) + "}"), "false");
    // An "error_sum" table blocks finalizing as well, so only "finished" tables allow it.
    exec("UPDATE tables SET etat = 'error_sum' WHERE numero = 2");
    EXPECT_EQ(ok("can_finalize_partie", "{\"partieId\":" + sid(p1) + "}"), "false");
    exec("UPDATE tables SET etat = 'finished'");
    EXPECT_EQ(ok("can_finalize_partie", "{\"partieId\":" + sid(p1) + "}"), "true");
}

// With 5 teams and one table per pair, two tables are formed and one team stays out. The player
// with only a nom is not a candidate, so it cannot fill the gap.
TEST_F(RoundCommands, TeamDrawAtRandomLeavesOneOver) {
    const std::int64_t c = add_concours("equipes", "aleatoire");
    std::set<std::int64_t> teams;
    for (int n = 1; n <= 5; ++n) teams.insert(team(c, n));
    player(c, 6);  // only a nom: no candidate in team mode
    const std::int64_t p = partie(c, 1);
    EXPECT_EQ(draw(p), "ok null");
    auto t = drawn(p);
    ASSERT_EQ(t.size(), 2u);
    std::set<std::int64_t> seated;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Tables are numbered consecutively from 1 in the order get_tables lists them.
        EXPECT_EQ(t[i].numero, static_cast<std::int64_t>(i) + 1);
        ASSERT_EQ(t[i].a.size(), 1u);
        ASSERT_EQ(t[i].b.size(), 1u);
        seated.insert(t[i].a[0]);
        seated.insert(t[i].b[0]);
        EXPECT_EQ(t[i].etat, "pending");
        EXPECT_FALSE(t[i].scored);
    }
    // Four distinct ids over two tables means no team is seated twice, and each id must be one of
    // the five teams.
    EXPECT_EQ(seated.size(), 4u);
    for (auto id : seated) EXPECT_TRUE(teams.count(id)) << id;
    // A successful draw moves the round from "pending" to "active".
    EXPECT_EQ(etat(p), "active");
    // Compact sides.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables WHERE equipe_a LIKE '% %' OR equipe_a NOT "
                     "LIKE '[%]'"),
              0);

    // A second draw of the same round is refused and leaves the first draw's two tables as they
    // were.
    EXPECT_EQ(draw(p), "err " + as_json_string("Le tirage a déjà été effectué pour cette partie"));
    EXPECT_EQ(tables_of(p), 2);
}

TEST_F(RoundCommands, TooFewCandidatesFormNoTable) {
    const std::string none =
        "err " +
        as_json_string("Aucune table n'a pu être générée. Vérifiez le nombre de participants.");
    const std::int64_t teams = add_concours("equipes", "aleatoire");
    const std::int64_t p_teams = partie(teams, 1);
    // A team round with no participant at all produces the "no table" error.
    EXPECT_EQ(draw(p_teams), none);
    team(teams, 1);
    // This participant has joueur1 but no joueur2. It is not counted, since two candidates would
    // otherwise have filled one table.
    exec("INSERT INTO participants (concours_id, numero, joueur1) VALUES (" + sid(teams) +
         ", 2, 'x')");
    EXPECT_EQ(draw(p_teams), none);
    // A failed draw leaves the round "pending" with no table.
    EXPECT_EQ(etat(p_teams), "pending");
    EXPECT_EQ(tables_of(p_teams), 0);

    const std::int64_t solo = add_concours("individuel", "aleatoire");
    // Three players are one short of the four that an individual table seats.
    for (int n = 1; n <= 3; ++n) player(solo, n);
    team(solo, 4);  // joueur1 set: no candidate in individual mode
    const std::int64_t p_solo = partie(solo, 1);
    EXPECT_EQ(draw(p_solo), none);
    EXPECT_EQ(etat(p_solo), "pending");

    // An unknown round id fails at the lookup with the missing-row error, before any candidate is
    // counted.
    EXPECT_EQ(draw(987654), "err " + kMissingRow);
}

TEST_F(RoundCommands, IndividualDrawSeatsFourAndLeavesThree) {
    // Any mode other than "equipes" draws single players.
    const std::int64_t c = add_concours("mixte", "aleatoire");
    std::set<std::int64_t> players;
    // Seven players form one table of 2 against 2, leaving three out.
    for (int n = 1; n <= 7; ++n) players.insert(player(c, n));
    const std::int64_t p = partie(c, 1);
    EXPECT_EQ(draw(p), "ok null");
    auto t = drawn(p);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(t[0].a.size(), 2u);
    ASSERT_EQ(t[0].b.size(), 2u);
    std::set<std::int64_t> seated{t[0].a[0], t[0].a[1], t[0].b[0], t[0].b[1]};
    EXPECT_EQ(seated.size(), 4u);
    for (auto id : seated) EXPECT_TRUE(players.count(id));
}

TEST_F(RoundCommands, IndividualDrawInRankingOrder) {
    const std::int64_t c = add_concours("individuel", "classement");
    const std::int64_t p1 = partie(c, 1);
    const std::int64_t p2 = partie(c, 2);
    // Players registered in an order unrelated to their totals 900 ... 200.
    const std::int64_t totals[] = {300, 900, 500, 200, 800, 600, 400, 700};
    std::map<std::int64_t, std::int64_t> id_by_total;
    for (int i = 0; i < 8; ++i) {
        const std::int64_t id = player(c, i + 1);
        id_by_total[totals[i]] = id;
        // Each player's round-1 total is recorded alone on side A of its own table.
        table(c, p1, "[" + sid(id) + "]", "[]", totals[i], std::nullopt);
    }
    // Round 2 is drawn by ranking, so players are taken in descending total and split four by
    // four. The first two of each four take side A and the next two side B: 900,800 against
    // 700,600, then 500,400 against 300,200.
    EXPECT_EQ(draw(p2), "ok null");
    auto t = drawn(p2);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].a, (std::vector<std::int64_t>{id_by_total[900], id_by_total[800]}));
    EXPECT_EQ(t[0].b, (std::vector<std::int64_t>{id_by_total[700], id_by_total[600]}));
    EXPECT_EQ(t[1].a, (std::vector<std::int64_t>{id_by_total[500], id_by_total[400]}));
    EXPECT_EQ(t[1].b, (std::vector<std::int64_t>{id_by_total[300], id_by_total[200]}));
}

TEST_F(RoundCommands, RankingOrderCountsOnlyEarlierRoundsAndKeepsNumeroOnTies) {
    const std::int64_t c = add_concours("equipes", "classement");
    const std::int64_t p1 = partie(c, 1);
    const std::int64_t p2 = partie(c, 2);
    const std::int64_t p3 = partie(c, 3);
    const std::int64_t t1 = team(c, 1), t2 = team(c, 2), t3 = team(c, 3), t4 = team(c, 4);
    // A team with no earlier table ranks as having 0 points.
    const std::int64_t late = team(c, 5);  // registered after round 1: no score
    const std::int64_t t6 = team(c, 6);
    // Round 1: t4 1000, t2 and t3 tie at 500 (t2 has the smaller numero), t1 0, t6 -10.
    table(c, p1, "[" + sid(t4) + "]", "[" + sid(t1) + "]", 1000, 0);
    table(c, p1, "[" + sid(t3) + "]", "[" + sid(t2) + "]", 500, 500);
    table(c, p1, "[" + sid(t6) + "]", "[]", -10, std::nullopt);
    // Round 3 scores must not count for round 2.
    table(c, p3, "[" + sid(t1) + "]", "[" + sid(t6) + "]", 5000, 5000);

    // Ranking: t4 1000, t2 and t3 at 500 (t2 first by numero), t1 and late at 0 (t1 first by
    // numero), t6 at -10. Consecutive pairs give t4–t2, t3–t1, late–t6.
    EXPECT_EQ(draw(p2), "ok null");
    auto t = drawn(p2);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].a[0], t4);
    EXPECT_EQ(t[0].b[0], t2);
    EXPECT_EQ(t[1].a[0], t3);
    EXPECT_EQ(t[1].b[0], t1);  // 0 points, numero 1 before the late team's numero 5
    EXPECT_EQ(t[2].a[0], late);
    EXPECT_EQ(t[2].b[0], t6);  // negative total comes last
}

TEST_F(RoundCommands, RankingOrderAddsUpEveryEarlierRound) {
    const std::int64_t c = add_concours("equipes", "classement");
    const std::int64_t p1 = partie(c, 1);
    const std::int64_t p2 = partie(c, 2);
    const std::int64_t p3 = partie(c, 3);
    const std::int64_t p4 = partie(c, 4);
    const std::int64_t t1 = team(c, 1), t2 = team(c, 2), t3 = team(c, 3), t4 = team(c, 4);
    const auto side = [&](std::int64_t id) { return "[" + sid(id) + "]"; };
    // Round 1 alone ranks t1, t3, t2, t4; round 2 alone t2, t4, t1, t3;
    // both together t2 (300), t1 (100), t3 (50), t4 (10).
    table(c, p1, side(t1), side(t2), 100, 0);
    table(c, p1, side(t3), side(t4), 50, 0);
    table(c, p2, side(t2), side(t1), 300, 0);
    table(c, p2, side(t4), side(t3), 10, 0);
    table(c, p4, side(t4), side(t3), 9000, 9000);  // a later round counts for nothing

    // Round 3 adds rounds 1 and 2: t1 100+0=100, t2 0+300=300, t3 50+0=50, t4 0+10=10. The pairs
    // are t2–t1 and t3–t4, and round 4's 9000 is ignored.
    EXPECT_EQ(draw(p3), "ok null");
    auto t = drawn(p3);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].a[0], t2);
    EXPECT_EQ(t[0].b[0], t1);
    EXPECT_EQ(t[1].a[0], t3);
    EXPECT_EQ(t[1].b[0], t4);
}

TEST_F(RoundCommands, FirstRoundAndOtherModesDrawAtRandom) {
    // With the ranking ignored, a draw of 8 teams registered 1..8 rarely keeps numero order;
    // over several rounds at least one must differ from it.
    for (std::string mode : {"classement", "aleatoire", "Classement"}) {
        // Team ids are inserted in numero order, so by_numero is also the ascending list the
        // sorted draw is compared with.
        const std::int64_t c = add_concours("equipes", mode);
        std::vector<std::int64_t> by_numero;
        for (int n = 1; n <= 8; ++n) by_numero.push_back(team(c, n));
        bool shuffled = false;
        for (int round = 1; round <= 8; ++round) {
            // Only round 1 is random under "classement"; other texts are random every round.
            const std::int64_t numero = mode == "classement" ? 1 : round;
            const std::int64_t p = partie(c, numero);
            ASSERT_EQ(draw(p), "ok null");
            std::vector<std::int64_t> order;
            for (const auto& d : drawn(p)) {
                order.push_back(d.a[0]);
                order.push_back(d.b[0]);
            }
            std::vector<std::int64_t> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            // Whatever the order, each of the 8 teams is seated exactly once per draw.
            EXPECT_EQ(sorted, by_numero);
            if (order != by_numero) shuffled = true;
        }
        EXPECT_TRUE(shuffled) << mode;
    }
}

TEST_F(RoundCommands, SimultaneousDrawsOfOneRoundExcludeEachOther) {
    const std::int64_t c = add_concours("equipes", "aleatoire");
    // 40 teams give 20 tables, so the winning draw's writes span many inserts and overlap with its
    // competitors.
    for (int n = 1; n <= 40; ++n) team(c, n);
    const std::int64_t p = partie(c, 1);
    std::vector<std::future<Answer>> draws;
    // Eight draws of the same round are started before any answer is read, so they run
    // concurrently.
    for (int i = 0; i < 8; ++i)
        draws.push_back(start("effectuer_tirage", "{\"partieId\":" + sid(p) + "}"));
    int succeeded = 0;
    for (auto& f : draws) {
        Answer a = f.get();
        if (a.ok) {
            ++succeeded;
        } else {
            EXPECT_EQ(a.json, as_json_string("Le tirage a déjà été effectué pour cette partie"));
        }
    }
    // Exactly one draw wins; every other draw must fail with the "already drawn" message.
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(tables_of(p), 20);
    // 20 distinct numbers among exactly 20 tables shows a single set of tables with no numbers
    // interleaved from a second draw.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT numero) AS v FROM tables"), 20);
}

TEST_F(RoundCommands, AFailedInsertLeavesNoPartialDraw) {
    const std::int64_t c = add_concours("equipes", "aleatoire");
    for (int n = 1; n <= 6; ++n) team(c, n);
    const std::int64_t p = partie(c, 1);
    // Make the third table's insert fail.
    exec(
        "CREATE TRIGGER refuse_third BEFORE INSERT ON tables WHEN NEW.numero = 3 "
        "BEGIN SELECT RAISE(ABORT, 'table refusée'); END");
    // The trigger aborts table 3 after tables 1 and 2 are inserted. The error carries the
    // database's own message.
    const std::string e = draw(p);
    EXPECT_EQ(e.rfind("err \"Erreur base de données: ", 0), 0u) << e;
    EXPECT_NE(e.find("table refusée"), std::string::npos) << e;
    // No table and a still "pending" round show that the whole draw was rolled back.
    EXPECT_EQ(tables_of(p), 0);
    EXPECT_EQ(etat(p), "pending");
    exec("DROP TRIGGER refuse_third");
    // Because the failed attempt left the round undrawn, it can be drawn again and yields 3 tables
    // for the 6 teams.
    EXPECT_EQ(draw(p), "ok null");
    EXPECT_EQ(tables_of(p), 3);
}

}  // namespace
}  // namespace dv::test
