/*
 * Checks the participant commands of the router (add, list, update, prize and delete) through
 * CommandFixture. Each test runs against a fresh tournament that SetUp creates. Arguments are
 * written by hand as JSON text, and results are read back either from the answers or straight from
 * the participants and tables rows.
 */
#include "commands/command_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dv::test {
namespace {

class ParticipantCommands : public CommandFixture {
  protected:
    // After the base setup, each test gets its own tournament; cid_ holds that tournament's id as
    // text, ready to splice into JSON and SQL.
    void SetUp() override {
        CommandFixture::SetUp();
        concours_ = add_concours();
        cid_ = std::to_string(concours_);
    }
    // names is a JSON fragment that starts with a comma and is pasted after numero: with numero 3
    // and names ,"nom":"A" the call sends {"concoursId":<id>,"numero":3,"nom":"A"}.
    std::string add(std::int64_t numero, const std::string& names) {
        return ok("add_participant", "{\"concoursId\":" + cid_ +
                                         ",\"numero\":" + std::to_string(numero) + names + "}");
    }
    std::int64_t id_of(std::int64_t numero) {
        return scalar("SELECT id AS v FROM participants WHERE concours_id = " + cid_ +
                      " AND numero = " + std::to_string(numero));
    }
    std::int64_t concours_ = 0;
    std::string cid_;
};

// Rows added as 3, 1, 2 come back ordered 1, 2, 3. Each row has all seven keys, with null for any
// name or prize not given, and a quote, backslash or newline in a name comes back escaped as it
// was sent.
TEST_F(ParticipantCommands, ListedByNumeroWithEveryKey) {
    EXPECT_EQ(ok("get_participants", "{\"concoursId\":" + cid_ + "}"), "[]");
    EXPECT_EQ(ok("get_participants", "{\"concoursId\":999}"), "[]");
    add(3, ",\"nom\":\"Martin \\\"le\\\" \\\\ grand\\n\"");
    add(1, ",\"joueur1\":\"Anne\",\"joueur2\":\"Paul\"");
    add(2, ",\"nom\":null,\"joueur1\":\"Zoé\"");
    const std::string p1 = std::to_string(id_of(1));
    const std::string p2 = std::to_string(id_of(2));
    const std::string p3 = std::to_string(id_of(3));
    EXPECT_EQ(ok("get_participants", "{\"concoursId\":" + cid_ + "}"),
              "[{\"id\":" + p1 +
                  ",\"numero\":1,\"nom\":null,\"joueur1\":\"Anne\",\"joueur2\":\"Paul\","
                  "\"lot\":null,\"concours_id\":" +
                  cid_ +
                  "},"
                  "{\"id\":" +
                  p2 +
                  ",\"numero\":2,\"nom\":null,\"joueur1\":\"Zoé\",\"joueur2\":null,"
                  "\"lot\":null,\"concours_id\":" +
                  cid_ +
                  "},"
                  "{\"id\":" +
                  p3 +
                  ",\"numero\":3,\"nom\":\"Martin \\\"le\\\" \\\\ grand\\n\",\"joueur1\":null,"
                  "\"joueur2\":null,\"lot\":null,\"concours_id\":" +
                  cid_ + "}]");
}

// The engine's constraint text, with code 2067, is passed on inside the database message, and the
// first row stays the only one with that number.
TEST_F(ParticipantCommands, DuplicateNumberCarriesTheEngineText) {
    add(3, ",\"nom\":\"A\"");
    EXPECT_EQ(
        err("add_participant", "{\"concoursId\":" + cid_ + ",\"numero\":3,\"nom\":\"B\"}"),
        as_json_string("Erreur base de données: error returned from database: (code: 2067) UNIQUE "
                       "constraint failed: participants.concours_id, participants.numero"));
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM participants WHERE numero = 3"), 1);
    // The same number in another tournament is fine.
    const std::int64_t other = add_concours();
    EXPECT_EQ(ok("add_participant", "{\"concoursId\":" + std::to_string(other) + ",\"numero\":3}"),
              "null");
}

// Tournament 999 does not exist, so the insert breaks the foreign key (code 787).
TEST_F(ParticipantCommands, UnknownTournamentBreaksTheForeignKey) {
    const std::string e = err("add_participant", "{\"concoursId\":999,\"numero\":1,\"nom\":\"A\"}");
    EXPECT_EQ(e,
              as_json_string(
                  "Erreur base de données: error returned from database: (code: 787) FOREIGN KEY "
                  "constraint failed"));
}

// Adding works even though registrations are locked. A number added again after deletion starts
// without the prize that the deleted row had.
TEST_F(ParticipantCommands, AddIgnoresTheLockAndLeavesNoPrize) {
    exec("UPDATE concours SET inscriptions_bloquees = 1");
    add(5, ",\"nom\":\"A\"");
    ok("update_participant_lot",
       "{\"participantId\":" + std::to_string(id_of(5)) + ",\"lot\":\"Jambon\"}");
    ok("delete_participant", "{\"id\":" + std::to_string(id_of(5)) + "}");
    add(5, ",\"nom\":\"A\"");
    EXPECT_EQ(text("SELECT lot AS v FROM participants"), std::nullopt);
}

// Names absent from the arguments are cleared: the first update drops nom, and the second drops
// both players. An unknown id answers null for update and delete alike.
TEST_F(ParticipantCommands, UpdateSetsAllThreeNames) {
    add(1, ",\"nom\":\"Solo\"");
    const std::string id = std::to_string(id_of(1));
    ok("update_participant", "{\"id\":" + id + ",\"joueur1\":\"A\",\"joueur2\":\"B\"}");
    EXPECT_EQ(text("SELECT nom AS v FROM participants"), std::nullopt);
    EXPECT_EQ(text("SELECT joueur1 || joueur2 AS v FROM participants"), "AB");
    ok("update_participant", "{\"id\":" + id + ",\"nom\":\"Seul\",\"joueur1\":null}");
    EXPECT_EQ(text("SELECT nom AS v FROM participants"), "Seul");
    EXPECT_EQ(
        scalar("SELECT COUNT(*) AS v FROM participants WHERE joueur1 IS NULL AND joueur2 IS NULL"),
        1);
    EXPECT_EQ(ok("update_participant", "{\"id\":12345,\"nom\":\"x\"}"), "null");
    EXPECT_EQ(ok("delete_participant", "{\"id\":12345}"), "null");
}

// A prize made of spaces is kept as it is and a missing lot clears the prize. An unknown
// participant answers null, and a call that names the key id instead of participantId is refused
// as a missing value.
TEST_F(ParticipantCommands, PrizeIsStoredAsReceivedOrCleared) {
    add(1, ",\"nom\":\"A\"");
    const std::string id = std::to_string(id_of(1));
    ok("update_participant_lot", "{\"participantId\":" + id + ",\"lot\":\"  \"}");
    EXPECT_EQ(text("SELECT lot AS v FROM participants"), "  ");
    ok("update_participant_lot", "{\"participantId\":" + id + "}");
    EXPECT_EQ(text("SELECT lot AS v FROM participants"), std::nullopt);
    EXPECT_EQ(ok("update_participant_lot", "{\"participantId\":777,\"lot\":\"x\"}"), "null");
    EXPECT_EQ(err("update_participant_lot", "{\"id\":1,\"lot\":\"x\"}"),
              as_json_string(
                  "Argument « participantId » de la commande « update_participant_lot » : valeur "
                  "manquante"));
}

// The table's side keeps the deleted participant's id as JSON text; deleting a participant does
// not reach into the tables.
TEST_F(ParticipantCommands, DeletingKeepsTheTableSides) {
    add(1, ",\"joueur1\":\"A\",\"joueur2\":\"B\"");
    const std::string id = std::to_string(id_of(1));
    add_table(concours_, add_partie(concours_, 1), 1, "[" + id + "]", "[0]");
    ok("delete_participant", "{\"id\":" + id + "}");
    EXPECT_EQ(text("SELECT equipe_a AS v FROM tables"), "[" + id + "]");
}

}  // namespace
}  // namespace dv::test
