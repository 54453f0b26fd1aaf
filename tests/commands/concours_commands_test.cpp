/*
 * These tests cover the tournament commands, each called through the router against the test
 * database. The fixture helpers create a tournament from object- or array-form data, force
 * updated_at by SQL so that list order is fixed, and pull the ids out of a list answer. The
 * assertions read the stored rows back with SQL to check what each command wrote, and what a
 * refused command left untouched.
 */
#include "commands/command_fixture.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dv::test {
namespace {

// Tests derive variants by replacing its 14-character "\"nb_parties\":4".
const std::string kData =
    "{\"nom\":\"Printemps\",\"lieu\":\"Salle des fêtes\",\"date\":\"2025-04-12\",\"nb_parties\":4,"
    "\"min_points_equipe\":500,\"donnes_par_partie\":12,\"points_par_tour\":162,"
    "\"total_points_table\":1944,\"mode_participation\":\"equipes\",\"mode_tirage\":\"classement\","
    "\"reglement\":null}";

class ConcoursCommands : public CommandFixture {
  protected:
    std::int64_t create(const std::string& data = kData) {
        // create_concours answers with the new id as a bare JSON number, which stoll reads
        // directly.
        return std::stoll(ok("create_concours", "{\"data\":" + data + "}"));
    }
    void set_updated(std::int64_t id, const std::string& when) {
        // Written by hand so that list order does not depend on the clock or on how fast the calls
        // run.
        exec("UPDATE concours SET updated_at = '" + when + "' WHERE id = " + std::to_string(id));
    }
    // The ids of a list answer, in order.
    static std::string ids(const std::string& list) {
        std::string out;
        // Finds each record start, assuming id is the first key of every record, as in
        // "[{\"id\":7,...},{\"id\":3,...}]" → "7 3 ".
        for (std::size_t at = list.find("{\"id\":"); at != std::string::npos;
             at = list.find("{\"id\":", at + 1)) {
            // 6 is the length of {"id":, so start points at the first digit. The id runs to the
            // next comma.
            std::size_t start = at + 6;
            out += list.substr(start, list.find(',', start) - start) + " ";
        }
        return out;
    }
};

// Right after creation, get_concours answers every column: inscriptions_bloquees is 0 and
// updated_at equals created_at.
TEST_F(ConcoursCommands, CreateThenGetAnswersTheRecordForm) {
    const std::int64_t id = create();
    const std::string got = ok("get_concours", "{\"id\":" + std::to_string(id) + "}");
    const std::string created_at = value_of(text("SELECT created_at AS v FROM concours"));
    EXPECT_EQ(got,
              "{\"id\":" + std::to_string(id) +
                  ",\"nom\":\"Printemps\",\"lieu\":\"Salle des fêtes\",\"date\":\"2025-04-12\","
                  "\"nb_parties\":4,\"min_points_equipe\":500,\"donnes_par_partie\":12,"
                  "\"points_par_tour\":162,\"total_points_table\":1944,\"mode_participation\":"
                  "\"equipes\",\"mode_tirage\":\"classement\",\"reglement\":null,"
                  "\"inscriptions_bloquees\":0,\"created_at\":\"" +
                  created_at + "\",\"updated_at\":\"" + created_at + "\"}");
    EXPECT_EQ(ok("get_concours_name", "{\"id\":" + std::to_string(id) + "}"), "\"Printemps\"");
}

TEST_F(ConcoursCommands, CreateStoresWhatItReceives) {
    // Extra keys of the page's form state are ignored, the lock among them.
    const std::int64_t a = create(
        "{\"id\":99,\"inscriptions_bloquees\":true,\"nom\":\"\",\"date\":\"d\",\"nb_parties\":0,"
        "\"min_points_equipe\":-1,\"donnes_par_partie\":0,\"points_par_tour\":0,"
        "\"total_points_table\":-1,\"mode_participation\":\"autre\",\"mode_tirage\":\"x\","
        "\"lieu\":\"\",\"reglement\":\"\"}");
    EXPECT_NE(a, 99);
    EXPECT_EQ(
        scalar("SELECT inscriptions_bloquees AS v FROM concours WHERE id = " + std::to_string(a)),
        0);
    EXPECT_EQ(text("SELECT lieu AS v FROM concours WHERE id = " + std::to_string(a)), "");
    EXPECT_EQ(text("SELECT reglement AS v FROM concours WHERE id = " + std::to_string(a)), "");
    // Array form; absent optionals are NULL.
    const std::int64_t b =
        create("[\"N\",null,\"2025-01-01\",4,500,12,162,1944,\"equipes\",\"aleatoire\",null]");
    EXPECT_EQ(text("SELECT lieu AS v FROM concours WHERE id = " + std::to_string(b)), std::nullopt);
    // The same values twice make two tournaments.
    EXPECT_NE(create(), create());
    EXPECT_EQ(ok("count_concours"), "4");
}

// The update call with id 1 is refused for its argument even though no tournament 1 exists. The
// final count of 0 shows that no refused call wrote a row.
TEST_F(ConcoursCommands, MalformedDataIsRejectedBeforeAnyWrite) {
    const Answer missing_date = call("create_concours", "{\"data\":{\"nom\":\"x\"}}");
    EXPECT_FALSE(missing_date.ok);
    EXPECT_EQ(
        missing_date.json.rfind("\"Argument « data » de la commande « create_concours » : ", 0), 0u)
        << missing_date.json;
    EXPECT_NE(missing_date.json.find("date"), std::string::npos) << missing_date.json;
    EXPECT_EQ(
        err("create_concours", "{}"),
        as_json_string("Argument « data » de la commande « create_concours » : valeur manquante"));
    const Answer as_text = call("create_concours", "{\"data\":\"x\"}");
    EXPECT_NE(as_text.json.find("ConcoursInsert"), std::string::npos) << as_text.json;
    const Answer fraction = call(
        "update_concours",
        "{\"id\":1,\"data\":" +
            std::string(kData).replace(kData.find("\"nb_parties\":4"), 14, "\"nb_parties\":4.0") +
            "}");
    EXPECT_FALSE(fraction.ok);
    EXPECT_NE(fraction.json.find("Argument « data » de la commande « update_concours » : "),
              std::string::npos);
    EXPECT_EQ(ok("count_concours"), "0");
}

// A tournament's count of rounds is refused outside 0..100, at creation and at update.
TEST_F(ConcoursCommands, RoundCountOutsideTheBoundIsRefused) {
    // 14 is the length of "\"nb_parties\":4", the text replaced.
    const auto with_count = [](const std::string& n) {
        return std::string(kData).replace(kData.find("\"nb_parties\":4"), 14,
                                          "\"nb_parties\":" + n);
    };
    // 100 is the upper edge and is accepted.
    const std::int64_t id = create(with_count("100"));
    // 10^18 fits in int64, so the reader accepts it, and the bound check refuses it with the same
    // message at create and at update.
    for (const char* n : {"-1", "101", "1000000000000000000"}) {
        const std::string refused =
            as_json_string("Le nombre de parties doit être compris entre 0 et 100");
        EXPECT_EQ(err("create_concours", "{\"data\":" + with_count(n) + "}"), refused) << n;
        EXPECT_EQ(err("update_concours",
                      "{\"id\":" + std::to_string(id) + ",\"data\":" + with_count(n) + "}"),
                  refused)
            << n;
    }
    // The refused updates left the one tournament at its stored 100.
    EXPECT_EQ(ok("count_concours"), "1");
    EXPECT_EQ(scalar("SELECT nb_parties AS v FROM concours"), 100);
}

// The list is ordered by updated_at, newest first. Absent, null or negative limits give every row,
// 0 gives none, and a string limit is refused.
TEST_F(ConcoursCommands, ListOrderAndLimitForms) {
    EXPECT_EQ(ok("list_concours"), "[]");
    EXPECT_EQ(ok("list_concours", "{\"limit\":4}"), "[]");
    std::vector<std::int64_t> id;
    for (int i = 0; i < 6; ++i) {
        id.push_back(create());
        // Days 01 to 06, so id[5] is the newest and heads the list.
        set_updated(id.back(), "2025-01-0" + std::to_string(i + 1) + " 10:00:00");
    }
    auto seq = [&](std::initializer_list<int> idx) {
        std::string s;
        for (int i : idx) s += std::to_string(id[static_cast<std::size_t>(i)]) + " ";
        return s;
    };
    EXPECT_EQ(ids(ok("list_concours")), seq({5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":null}")), seq({5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":4}")), seq({5, 4, 3, 2}));
    EXPECT_EQ(ok("list_concours", "{\"limit\":0}"), "[]");
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":-1}")), seq({5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":-9223372036854775808}")),
              seq({5, 4, 3, 2, 1, 0}));
    EXPECT_FALSE(call("list_concours", "{\"limit\":\"4\"}").ok);

    // Locking does not move a tournament; updating brings it to the head.
    ok("lock_concours", "{\"id\":" + std::to_string(id[0]) + "}");
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":1}")), seq({5}));
    // The test relies on the update stamping a time later than the hand-set January dates.
    ok("update_concours", "{\"id\":" + std::to_string(id[0]) + ",\"data\":" + kData + "}");
    EXPECT_EQ(ids(ok("list_concours", "{\"limit\":2}")), seq({0, 5}));
}

// The update replaces all eleven data fields and answers null, but keeps inscriptions_bloquees and
// created_at; updated_at moves.
TEST_F(ConcoursCommands, UpdateKeepsLockAndCreationTime) {
    const std::int64_t id = create();
    const std::string sid = std::to_string(id);
    exec(
        "UPDATE concours SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 "
        "00:00:00', "
        "inscriptions_bloquees = 1 WHERE id = " +
        sid);
    EXPECT_EQ(
        ok("update_concours", "{\"id\":" + sid +
                                  ",\"data\":[\"Autre\",\"Ici\",\"2025-05-01\",3,400,10,162,1620,"
                                  "\"individuel\",\"aleatoire\",\"Règles\"]}"),
        "null");
    EXPECT_EQ(value_of(text(
                  "SELECT nom || '|' || lieu || '|' || mode_participation || '|' || reglement AS v "
                  "FROM concours")),
              "Autre|Ici|individuel|Règles");
    EXPECT_EQ(scalar("SELECT total_points_table AS v FROM concours"), 1620);
    EXPECT_EQ(scalar("SELECT inscriptions_bloquees AS v FROM concours"), 1);
    EXPECT_EQ(value_of(text("SELECT created_at AS v FROM concours")), "2020-01-01 00:00:00");
    EXPECT_NE(value_of(text("SELECT updated_at AS v FROM concours")), "2020-01-01 00:00:00");
    // No such tournament: nothing changes, no failure.
    EXPECT_EQ(
        ok("update_concours", "{\"id\":" + std::to_string(id + 10) + ",\"data\":" + kData + "}"),
        "null");
    EXPECT_EQ(ok("count_concours"), "1");
}

TEST_F(ConcoursCommands, LockAndDelete) {
    const std::int64_t id = create();
    const std::string sid = std::to_string(id);
    EXPECT_EQ(ok("lock_concours", "{\"id\":" + sid + "}"), "null");
    EXPECT_EQ(ok("lock_concours", "{\"id\":" + sid + "}"),
              "null");  // already locked: still matched
    EXPECT_EQ(scalar("SELECT inscriptions_bloquees AS v FROM concours"), 1);
    // Unlike update and delete, lock on an unknown id is a NotFound error.
    EXPECT_EQ(err("lock_concours", "{\"id\":" + std::to_string(id + 1) + "}"),
              as_json_string("NotFound: Concours introuvable"));

    ok("add_participant",
       "{\"concoursId\":" + sid + ",\"numero\":1,\"joueur1\":\"A\",\"joueur2\":\"B\"}");
    ok("create_parties", "{\"concoursId\":" + sid + ",\"nbParties\":2}");
    for (int numero : {1, 2})
        add_table(id,
                  scalar("SELECT id AS v FROM parties WHERE numero = " + std::to_string(numero)), 1,
                  "[1]", "[2]");
    const std::int64_t other = create();
    ok("add_participant",
       "{\"concoursId\":" + std::to_string(other) + ",\"numero\":1,\"nom\":\"X\"}");

    // Deleting removes the tournament's participants, rounds and tables, and leaves the other
    // tournament's rows in place.
    EXPECT_EQ(ok("delete_concours", "{\"id\":" + sid + "}"), "null");
    EXPECT_EQ(ok("delete_concours", "{\"id\":" + sid + "}"), "null");  // gone already: no failure
    EXPECT_EQ(err("get_concours", "{\"id\":" + sid + "}"),
              as_json_string(
                  "Erreur base de données: no rows returned by a query that expected to return at "
                  "least one row"));
    EXPECT_EQ(ok("get_participants", "{\"concoursId\":" + sid + "}"), "[]");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM parties"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM participants"), 1);  // the other tournament's
    // A deleted id is not given again.
    EXPECT_GT(create(), other);
}

}  // namespace
}  // namespace dv::test
