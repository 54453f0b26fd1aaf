/*
 * Checks how the model records become JSON and how they are read back from database rows.
 * to_json_text writes the keys in field order, null for an empty optional and strings with
 * escapes, and must match json::to_compact of json::to_value. The row readers, run on a DbFixture
 * pool, find columns by name in any order, read NULL as nullopt or 0, and fail with a database
 * error that names the bad column. The file also checks the compact text form of team id lists and
 * the strict parser for it, against inline cases and reference files.
 */
#include "models/records.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "json/json.hpp"
#include "models/app_error.hpp"
#include "support/db_fixture.hpp"
#include "support/reference_cases.hpp"

namespace dv {
namespace {

// Each field takes an edge case: quotes, a backslash and a newline in nom, an empty reglement, a
// null lieu and updated_at, and a negative total.
Concours sample_concours() {
    Concours c;
    c.id = 7;
    c.nom = "Belote \"du\" Pré\\\n";
    c.lieu = std::nullopt;
    c.date = "2026-05-01";
    c.nb_parties = 4;
    c.min_points_equipe = 0;
    c.donnes_par_partie = 12;
    c.points_par_tour = 162;
    c.total_points_table = -1;
    c.mode_participation = "equipes";
    c.mode_tirage = "classement";
    c.reglement = "";
    c.inscriptions_bloquees = 1;
    c.created_at = "2026-05-01 10:00:00";
    c.updated_at = std::nullopt;
    return c;
}

TEST(RecordJsonTest, ConcoursKeysInOrderWithNullsAndEscapes) {
    // Keys follow the field order; the quote, backslash and newline in nom each become a
    // two-character escape.
    const std::string expected =
        "{\"id\":7,\"nom\":\"Belote \\\"du\\\" Pré\\\\\\n\",\"lieu\":null,\"date\":\"2026-05-01\","
        "\"nb_parties\":4,\"min_points_equipe\":0,\"donnes_par_partie\":12,\"points_par_tour\":162,"
        "\"total_points_table\":-1,\"mode_participation\":\"equipes\",\"mode_tirage\":"
        "\"classement\","
        "\"reglement\":\"\",\"inscriptions_bloquees\":1,\"created_at\":\"2026-05-01 10:00:00\","
        "\"updated_at\":null}";
    EXPECT_EQ(to_json_text(sample_concours()), expected);
    // The JSON value of the record writes the same text.
    EXPECT_EQ(json::to_compact(json::to_value(sample_concours())), expected);
}

TEST(RecordJsonTest, ControlCharactersAndNonAscii) {
    Participant p;
    p.id = 1;
    p.numero = 2;
    // Eleven bytes: nine one-byte characters, then the two-byte é.
    p.nom = std::string("\b\t\n\f\r\x01\x1f\x7f/é", 11);
    p.concours_id = 3;
    const std::string expected =
        "{\"id\":1,\"numero\":2,\"nom\":\"\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/é\",\"joueur1\":null,"
        "\"joueur2\":null,\"lot\":null,\"concours_id\":3}";
    EXPECT_EQ(to_json_text(p), expected);
    EXPECT_EQ(json::to_compact(json::to_value(p)), expected);
}

TEST(RecordJsonTest, OtherRecordsAndLists) {
    Partie partie{5, 7, 1, "pending", "2026-05-01 10:00:00", "2026-05-01 10:00:00"};
    // A table not yet scored, so both scores are null.
    Table pending{9, 7, 5, 1, "[1,2]", "[3,4]", std::nullopt, std::nullopt, "pending"};
    // equipe_b is not JSON: it is written as a plain string and never parsed.
    Table scored{10, 7, 5, 2, "[5]", "not json", -20, 182, "error_minimum"};
    ClassementEntry line{3, 12, "Anne & ", 340, 1, std::nullopt};

    const std::vector<std::pair<std::string, std::string>> cases = {
        {to_json_text(partie),
         "{\"id\":5,\"concours_id\":7,\"numero\":1,\"etat\":\"pending\",\"created_at\":\"2026-05-"
         "01 "
         "10:00:00\",\"updated_at\":\"2026-05-01 10:00:00\"}"},
        {to_json_text(pending),
         "{\"id\":9,\"concours_id\":7,\"partie_id\":5,\"numero\":1,\"equipe_a\":\"[1,2]\","
         "\"equipe_b\":\"[3,4]\",\"score_a\":null,\"score_b\":null,\"etat\":\"pending\"}"},
        {to_json_text(scored),
         "{\"id\":10,\"concours_id\":7,\"partie_id\":5,\"numero\":2,\"equipe_a\":\"[5]\","
         "\"equipe_b\":\"not json\",\"score_a\":-20,\"score_b\":182,\"etat\":\"error_minimum\"}"},
        {to_json_text(line),
         "{\"participant_id\":3,\"numero\":12,\"label\":\"Anne & \",\"total_points\":340,"
         "\"rang\":1,\"lot\":null}"},
        {to_json_text(std::span<const Partie>{}), "[]"},
        {to_json_text(std::vector<Table>{pending, scored}),
         "[" + to_json_text(pending) + "," + to_json_text(scored) + "]"},
        {to_json_text(std::vector<ClassementEntry>{line}), "[" + to_json_text(line) + "]"},
    };
    // A list is its records' texts joined by commas inside brackets; an empty span gives [].
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    EXPECT_EQ(json::to_compact(json::to_value(scored)), to_json_text(scored));
    EXPECT_EQ(json::to_compact(json::to_value(line)), to_json_text(line));
    EXPECT_EQ(json::to_compact(json::to_value(partie)), to_json_text(partie));
}

TEST(RecordJsonTest, ExtremeIntegers) {
    Table t;
    // Both extremes must be written in full, INT64_MIN included.
    t.id = INT64_MAX;
    t.score_a = INT64_MIN;
    const auto text = to_json_text(t);
    EXPECT_NE(text.find("\"id\":9223372036854775807,"), std::string::npos);
    EXPECT_NE(text.find("\"score_a\":-9223372036854775808,"), std::string::npos);
}

class RowReaderTest : public test::DbFixture {
  protected:
    template <class F>
    auto one(std::string_view sql, F reader) {
        auto c = pool().acquire();
        // Throws, because gtest's fatal ASSERT macros cannot be used in a function that returns a
        // value.
        if (!c) throw std::runtime_error(c.error().message());
        // The lambda adapts the free reader functions to the row callback.
        return (*c)->query_one(sql, [&](const db::Row& row) { return reader(row); });
    }
};

TEST_F(RowReaderTest, ConcoursWithNullsAndEmptyTexts) {
    // Three rows: A with NULL optionals, B with empty texts, and C with NULL in
    // inscriptions_bloquees.
    exec(
        "INSERT INTO concours (nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie,"
        " points_par_tour, total_points_table, mode_participation, mode_tirage, reglement)"
        " VALUES ('A', NULL, '2026-05-01', 4, 70, 12, 162, 1944, 'equipes', 'classement', NULL),"
        " ('B', '', '2026-05-02', 3, 0, 8, 162, 1296, 'individuel', 'aleatoire', '');"
        "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
        " points_par_tour, total_points_table, mode_participation, mode_tirage,"
        " inscriptions_bloquees) VALUES ('C', 'x', 1, 1, 1, 1, 1, 'm', 't', NULL);");
    auto a = one("SELECT * FROM concours WHERE nom = 'A'", concours_from_row);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(a->lieu, std::nullopt);
    EXPECT_EQ(a->reglement, std::nullopt);
    EXPECT_EQ(a->total_points_table, 1944);
    // A was inserted without inscriptions_bloquees and reads 0.
    EXPECT_EQ(a->inscriptions_bloquees, 0);
    ASSERT_TRUE(a->created_at.has_value());
    EXPECT_EQ(a->created_at->size(), 19u);  // YYYY-MM-DD HH:MM:SS
    std::string text = to_json_text(*a);
    EXPECT_NE(text.find("\"lieu\":null"), std::string::npos);
    EXPECT_NE(text.find("\"reglement\":null"), std::string::npos);

    auto b = one("SELECT * FROM concours WHERE nom = 'B'", concours_from_row);
    ASSERT_TRUE(b);
    // An empty text is kept apart from NULL, both in the record and in its JSON.
    EXPECT_EQ(b->lieu, std::optional<std::string>(""));
    EXPECT_EQ(b->reglement, std::optional<std::string>(""));
    text = to_json_text(*b);
    EXPECT_NE(text.find("\"lieu\":\"\""), std::string::npos);
    EXPECT_NE(text.find("\"reglement\":\"\""), std::string::npos);

    // NULL in inscriptions_bloquees reads as 0.
    auto c = one("SELECT * FROM concours WHERE nom = 'C'", concours_from_row);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->inscriptions_bloquees, 0);
}

TEST_F(RowReaderTest, ParticipantPartieTableAndSettingByName) {
    exec(
        "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
        " points_par_tour, total_points_table, mode_participation, mode_tirage)"
        " VALUES ('A', 'd', 4, 70, 12, 162, 1944, 'equipes', 'classement');"
        "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id)"
        " VALUES (3, NULL, 'Anne', 'Léo \"L\"', NULL, 1);"
        "INSERT INTO parties (concours_id, numero) VALUES (1, 1);"
        "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b)"
        " VALUES (1, 1, 1, '[1]', '[2]');"
        "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b,"
        " etat) VALUES (1, 1, 2, '[3]', '[4]', -5, 1949, 'error_minimum');"
        "INSERT INTO settings (code, value, type) VALUES ('theme', 'blue', 'enum');");

    auto p = one("SELECT * FROM participants", participant_from_row);
    ASSERT_TRUE(p) << p.error().message();
    // The NULL nom reads as nullopt; the quoted name stays raw in the record and is escaped only
    // in the JSON.
    EXPECT_EQ(*p, (Participant{1, 3, std::nullopt, "Anne", "Léo \"L\"", std::nullopt, 1}));
    EXPECT_EQ(to_json_text(*p),
              "{\"id\":1,\"numero\":3,\"nom\":null,\"joueur1\":\"Anne\",\"joueur2\":\"Léo "
              "\\\"L\\\"\",\"lot\":null,\"concours_id\":1}");

    auto partie = one("SELECT * FROM parties", partie_from_row);
    ASSERT_TRUE(partie);
    // etat was not given on insert and reads as the pending value.
    EXPECT_EQ(partie->etat, PartieEtat::pending);
    EXPECT_TRUE(partie->created_at && partie->updated_at);

    // Columns in another order, with extras, as the joined queries give them.
    auto t = one(
        "SELECT p.numero AS partie_numero, t.etat, t.score_b, t.score_a, t.equipe_b, t.equipe_a,"
        " t.numero, t.partie_id, t.concours_id, t.id FROM tables t JOIN parties p"
        " ON p.id = t.partie_id WHERE t.numero = 1",
        table_from_row);
    ASSERT_TRUE(t) << t.error().message();
    // Every field is found by name despite the reversed order and the extra partie_numero column.
    EXPECT_EQ(*t, (Table{1, 1, 1, 1, "[1]", "[2]", std::nullopt, std::nullopt, "pending"}));
    EXPECT_NE(to_json_text(*t).find("\"score_a\":null,\"score_b\":null,\"etat\":\"pending\""),
              std::string::npos);

    auto scored = one("SELECT * FROM tables WHERE numero = 2", table_from_row);
    ASSERT_TRUE(scored);
    // Negative and large scores are read exactly as stored.
    EXPECT_EQ(scored->score_a, -5);
    EXPECT_EQ(scored->score_b, 1949);

    auto s = one("SELECT * FROM settings", setting_from_row);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, "theme");
    EXPECT_EQ(s->value, "blue");
    EXPECT_EQ(s->type, std::optional<std::string>("enum"));
}

TEST_F(RowReaderTest, FailuresNameTheColumn) {
    exec(
        "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
        " points_par_tour, total_points_table, mode_participation, mode_tirage)"
        " VALUES ('A', 'd', 4, 70, 12, 162, 1944, 'equipes', 'classement');"
        "INSERT INTO parties (concours_id, numero) VALUES (1, 1);"
        "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b)"
        " VALUES (1, 1, 1, '[1]', '[2]');");
    // Each query breaks one column of a valid tables row; the read must fail with a database error
    // whose message names that column.
    struct Case {
        const char* sql;
        const char* column;
    };
    const Case cases[] = {
        // etat missing from the result
        {"SELECT id, concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b"
         " FROM tables",
         "etat"},
        // a text where an integer belongs
        {"SELECT id, concours_id, partie_id, 'x' AS numero, equipe_a, equipe_b, score_a, score_b,"
         " etat FROM tables",
         "numero"},
        // a real number where an integer belongs
        {"SELECT id, concours_id, partie_id, numero, equipe_a, equipe_b, 1.5 AS score_a, score_b,"
         " etat FROM tables",
         "score_a"},
        // an integer where a text belongs
        {"SELECT id, concours_id, partie_id, numero, 12 AS equipe_a, equipe_b, score_a, score_b,"
         " etat FROM tables",
         "equipe_a"},
        // a blob where a text belongs
        {"SELECT id, concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b,"
         " x'00ff' AS etat FROM tables",
         "etat"},
        // text that is not UTF-8
        {"SELECT id, concours_id, partie_id, numero, equipe_a, CAST(x'ff' AS TEXT) AS equipe_b,"
         " score_a, score_b, etat FROM tables",
         "equipe_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto r = one(c.sql, table_from_row);
        ASSERT_FALSE(r);
        // Wrapped in AppError to get its display text, which carries the detail of the database
        // error.
        const std::string message = app_error_message(AppError(r.error()));
        EXPECT_TRUE(message.starts_with("Erreur base de données: ")) << message;
        EXPECT_NE(message.find(c.column), std::string::npos) << message;
    }
}

// Lists: columns are found on the first row of each run, values read at those
// indexes from every row after it.
TEST_F(RowReaderTest, ListsReadEveryRowByTheColumnsOfTheirOwnRun) {
    exec(
        "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
        " points_par_tour, total_points_table, mode_participation, mode_tirage)"
        " VALUES ('A', 'd', 4, 70, 12, 162, 1944, 'equipes', 'classement');"
        "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id) VALUES"
        " (2, NULL, 'Anne', 'Paul', 'Jambon', 1), (1, 'Solo', NULL, NULL, NULL, 1),"
        " (3, NULL, 'Léa', '', NULL, 1);");
    // One connection for all four queries, so the repeated SQL goes through the same cached
    // statement.
    auto c = pool().acquire();
    ASSERT_TRUE(c);
    // In numero order: Solo (id 2), then Anne and Paul (id 1), then Léa (id 3).
    const std::vector<Participant> expected = {
        {2, 1, "Solo", std::nullopt, std::nullopt, std::nullopt, 1},
        {1, 2, std::nullopt, "Anne", "Paul", "Jambon", 1},
        {3, 3, std::nullopt, "Léa", "", std::nullopt, 1},
    };
    const char* const queries[] = {
        "SELECT * FROM participants ORDER BY numero",
        // another column order and an extra column, twice through the same cached statement
        "SELECT lot, 0 AS x, concours_id, joueur2, joueur1, nom, numero, id FROM participants "
        "ORDER BY numero",
        "SELECT lot, 0 AS x, concours_id, joueur2, joueur1, nom, numero, id FROM participants "
        "ORDER BY numero",
        "SELECT * FROM participants ORDER BY numero",
    };
    // The column orders alternate on one connection, so indexes found for one run must not carry
    // over to the next.
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        auto list = read_records<Participant>(**c, sql);
        ASSERT_TRUE(list) << list.error().message();
        EXPECT_EQ(*list, expected);
    }

    // One record read row after row: no field keeps the value of an earlier row.
    RecordReader<Participant> reader;
    Participant p;
    std::vector<Participant> seen;
    // lot DESC puts the only row with a lot first, so the rows after it must come back with lot
    // empty.
    auto done = (*c)->query("SELECT * FROM participants ORDER BY lot DESC, numero",
                            [&](const db::Row& row) -> db::DbResult<void> {
                                auto r = reader.read(row, p);
                                // p is copied after each successful read, and the reader's result
                                // is handed back to query.
                                if (r) seen.push_back(p);
                                return r;
                            });
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(seen, (std::vector<Participant>{expected[1], expected[0], expected[2]}));

    // A bad value on a later row fails the list and names its column.
    exec("INSERT INTO participants (numero, nom, lot, concours_id) VALUES (4, 'Bad', x'00', 1);");
    auto bad = read_records<Participant>(**c, "SELECT * FROM participants ORDER BY numero");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("lot"), std::string::npos) << bad.error().message();
    // No matching rows gives an empty list, not an error.
    auto none = read_records<Participant>(**c, "SELECT * FROM participants WHERE numero > 99");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(EquipeIdsTest, CompactTextOfIds) {
    // The text form has no spaces.
    EXPECT_EQ(equipe_ids_to_text(std::vector<std::int64_t>{12, 13}), "[12,13]");
    EXPECT_EQ(equipe_ids_to_text(std::vector<std::int64_t>{}), "[]");
    EXPECT_EQ(equipe_ids_to_text(std::vector<std::int64_t>{-1, INT64_MAX}),
              "[-1,9223372036854775807]");
}

// One whole array of integers reads; any other text is refused and leaves no id.
TEST(EquipeIdsTest, AcceptsOnlyAWholeArrayOfIntegers) {
    using V = std::vector<std::int64_t>;
    struct Case {
        std::string_view text;
        bool reads;
        V ids;
    };
    // Only an array of plain integers within int64 range reads, with whitespace allowed around
    // tokens; leading zeros, -0, decimals, exponents, trailing text or commas, nested values and
    // numbers out of range are refused.
    const Case cases[] = {
        {"[12,13]", true, {12, 13}},
        {"[12, 13]", true, {12, 13}},
        {" \t[\n12 ,\r13 ] \n", true, {12, 13}},
        {"[-5]", true, {-5}},
        {"[7,7]", true, {7, 7}},
        {"[]", true, {}},
        {"[9223372036854775807,-9223372036854775808]", true, {INT64_MAX, INT64_MIN}},
        {"12,13", false, {}},
        {"[12.0]", false, {}},
        {"[1e2]", false, {}},
        {"[12]x", false, {}},
        {"[12],", false, {}},
        {"", false, {}},
        {"[\"12\"]", false, {}},
        {"[null]", false, {}},
        {"[[1]]", false, {}},
        {"[{}]", false, {}},
        {"[9223372036854775808]", false, {}},
        {"[1,]", false, {}},
        {"[1", false, {}},
        {"[01]", false, {}},
        {"[-0]", false, {}},
        {"[3,-0]", false, {}},
        {"[-01]", false, {}},
        {"[0]", true, {0}},
    };
    // One buffer for every case, as the ranking reuses one: nothing of a side stays
    // for the next.
    V ids{99};
    // ids starts as {99} and is shared by every case, so each case checks that the parser replaces
    // its contents, or empties it on a refusal.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_equipe_ids(c.text, ids).has_value(), c.reads) << c.text;
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

// The reference side texts: "OK [ids]", or "ERR " and the reader's message.
TEST(EquipeIdsTest, ReadsTheReferenceSides) {
    int count = 0;
    std::vector<std::int64_t> ids{99};
    // Each reference input comes with its expected answer text.
    for (const auto& input : test::reference_cases("ids")) {
        std::string expected = test::expected_answer(input);
        // Trailing newlines and carriage returns are stripped, so an answer file may end with
        // either line ending.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
            expected.pop_back();
        SCOPED_TRACE(input.filename().string());
        auto read = parse_equipe_ids(test::read_file(input), ids);
        if (expected.starts_with("OK ")) {
            ASSERT_TRUE(read) << read.error().message;
            // The parsed ids are written back in compact form and compared with the answer after
            // the OK prefix.
            EXPECT_EQ(equipe_ids_to_text(ids), expected.substr(3));
        } else {
            ASSERT_TRUE(expected.starts_with("ERR ")) << expected;
            ASSERT_FALSE(read);
            EXPECT_EQ("ERR " + read.error().message, expected);
            // A refused text leaves the shared buffer empty, even after an earlier case filled it.
            EXPECT_TRUE(ids.empty());
        }
        ++count;
    }
    // More than ten cases must have run, so an empty or missing reference folder cannot pass
    // unnoticed.
    EXPECT_GT(count, 10);
}

}  // namespace
}  // namespace dv
