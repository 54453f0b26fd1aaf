// The input records as the commands read them from a call's arguments: a
// tournament (create_concours, update_concours) and the tables of a round
// (create_tables_for_partie).

#include "commands/concours.hpp"
#include "commands/tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dv {
namespace {

// The arguments read from the call's text, as the router reads them.
template <class Args>
std::expected<Args, std::string> read_as(std::string_view command, const std::string& text) {
    auto args = read_arguments(command, text);
    if (!args) return std::unexpected(args.error());
    return read_command_args<Args>(command, *args);
}

// Wraps the record as the value of `data`, so it reaches the reader the same way a create_concours
// call does, and hands back only that field. A refused record comes back with kDataRefused in
// front of the reader's message.
std::expected<ConcoursInsert, std::string> read_concours(std::string_view data) {
    auto a = read_as<CreateConcoursArgs>("create_concours", "{\"data\":" + std::string(data) + "}");
    if (!a) return std::unexpected(a.error());
    return a->data;
}

// concoursId and partieId are fixed at 1 because only the `tables` value is under test. The given
// text is spliced in as that value unchanged, so a test can pass a list, an object or a bare
// value.
std::expected<std::vector<TableInsert>, std::string> read_tables(std::string_view tables) {
    auto a = read_as<CreateTablesArgs>(
        "create_tables_for_partie",
        "{\"concoursId\":1,\"partieId\":1,\"tables\":" + std::string(tables) + "}");
    if (!a) return std::unexpected(a.error());
    return a->tables;
}

// Each refusal of `data` begins with this text, and the reader's own message follows it, as in
// kDataRefused + "missing field `date`".
const std::string kDataRefused = "Argument « data » de la commande « create_concours » : ";
const std::string kTablesRefused =
    "Argument « tables » de la commande « create_tables_for_partie » : ";

// All eleven fields in object form, holding the same values full_record builds, so ObjectForm can
// compare the two whole records.
const char* const kFull =
    R"({"nom":"Printemps","lieu":"Salle des fêtes","date":"2026-05-01","nb_parties":4,)"
    R"("min_points_equipe":70,"donnes_par_partie":12,"points_par_tour":162,)"
    R"("total_points_table":1944,"mode_participation":"equipes","mode_tirage":"classement",)"
    R"("reglement":"Annonces comptées"})";

// The braces follow the field order nom, lieu, date, nb_parties, min_points_equipe,
// donnes_par_partie, points_par_tour, total_points_table, mode_participation, mode_tirage,
// reglement. ArrayForm expects the same positions.
ConcoursInsert full_record() {
    return ConcoursInsert{"Printemps", "Salle des fêtes", "2026-05-01",       4, 70, 12, 162, 1944,
                          "equipes",   "classement",      "Annonces comptées"};
}

TEST(ConcoursInsertTest, ObjectForm) {
    auto r = read_concours(kFull);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, full_record());
}

// Keys the record does not have are skipped, whatever their value, even the nested object under
// "extra". The reader checks types only: a negative min_points_equipe and an unknown
// mode_participation are kept as given. An absent lieu or reglement becomes nullopt.
TEST(ConcoursInsertTest, TheFormsWholeStateWithUnknownKeys) {
    auto r =
        read_concours(R"({"id":9,"inscriptions_bloquees":true,"nom":"A","date":"d","nb_parties":1,)"
                      R"("min_points_equipe":-3,"donnes_par_partie":0,"points_par_tour":1,)"
                      R"("total_points_table":-1,"mode_participation":"autre","mode_tirage":"x",)"
                      R"("extra":{"deep":[1,2,{"x":null}]}})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->min_points_equipe, -3);
    EXPECT_EQ(r->total_points_table, -1);
    EXPECT_EQ(r->mode_participation, "autre");
    EXPECT_EQ(r->lieu, std::nullopt);
    EXPECT_EQ(r->reglement, std::nullopt);
}

// An explicit null and an absent key both give nullopt, but an empty string stays a present empty
// text, so "" and null remain different after reading.
TEST(ConcoursInsertTest, OptionalTexts) {
    const std::string base =
        R"("nom":"A","date":"d","nb_parties":1,"min_points_equipe":1,"donnes_par_partie":1,)"
        R"("points_par_tour":1,"total_points_table":1,"mode_participation":"m","mode_tirage":"t")";
    auto nulls = read_concours("{" + base + R"(,"lieu":null,"reglement":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->lieu, std::nullopt);
    EXPECT_EQ(nulls->reglement, std::nullopt);
    auto empties = read_concours("{" + base + R"(,"lieu":"","reglement":""})");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->lieu, std::optional<std::string>(""));
    EXPECT_EQ(empties->reglement, std::optional<std::string>(""));
}

// The array form is positional and needs exactly eleven elements. A null in an optional slot gives
// nullopt, just as an absent key does in the object form.
TEST(ConcoursInsertTest, ArrayForm) {
    auto r = read_concours(
        R"(["Printemps","Salle des fêtes","2026-05-01",4,70,12,162,1944,"equipes","classement",)"
        R"("Annonces comptées"])");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, full_record());
    auto nulls = read_concours(R"(["A",null,"d",1,1,1,1,1,"m","t",null])");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->lieu, std::nullopt);
}

TEST(ConcoursInsertTest, RefusalsNameTheProblem) {
    const std::string nums =
        R"("nb_parties":1,"min_points_equipe":1,"donnes_par_partie":1,"points_par_tour":1,)"
        R"("total_points_table":1,"mode_participation":"m","mode_tirage":"t")";
    struct Case {
        std::string text;
        std::string message;
    };
    // With both nom and date absent, the message names nom, the field that comes first in the
    // record's order. 2^63 is refused as an invalid value, not an invalid type, because it is
    // still an integer. A 10-element array gets "expected ... with 11 elements", while 12 elements
    // get "expected fewer elements".
    const std::vector<Case> cases = {
        {"{\"nom\":\"A\"," + nums + "}", "missing field `date`"},
        {"{" + nums + "}", "missing field `nom`"},
        // A wrong value is reported before a missing field.
        {R"({"nb_parties":"4"})", "invalid type: string \"4\", expected i64"},
        {R"({"nom":"A","date":"d","nb_parties":4.5})",
         "invalid type: floating point `4.5`, expected i64"},
        {R"({"nom":"A","date":"d","nb_parties":null})", "invalid type: null, expected i64"},
        {R"({"nom":"A","date":"d","nb_parties":true})",
         "invalid type: boolean `true`, expected i64"},
        {R"({"nom":"A","date":"d","total_points_table":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"nom":null})", "invalid type: null, expected a string"},
        {R"({"nom":5})", "invalid type: integer `5`, expected a string"},
        {R"({"lieu":["x"]})", "invalid type: sequence, expected a string"},
        {R"("Printemps")", "invalid type: string \"Printemps\", expected struct ConcoursInsert"},
        {"12", "invalid type: integer `12`, expected struct ConcoursInsert"},
        // A null argument is a missing one.
        {"null", "valeur manquante"},
        {R"(["A",null,"d",1,1,1,1,1,"m","t"])",
         "invalid length 10, expected struct ConcoursInsert with 11 elements"},
        {R"(["A",null,"d",1,1,1,1,1,"m","t",null,null])",
         "invalid length 12, expected fewer elements in array"},
    };
    // SCOPED_TRACE labels any failure with the input text, so the failing case can be told apart
    // among the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read_concours(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kDataRefused + c.message);
    }
}

// The accepted range is exactly the int64 range: 9223372036854775807 and -9223372036854775808
// pass, and one below the minimum is refused.
TEST(ConcoursInsertTest, Int64Limits) {
    const std::string head = R"({"nom":"A","date":"d","nb_parties":)";
    const std::string tail =
        R"(,"min_points_equipe":1,"donnes_par_partie":1,"points_par_tour":1,)"
        R"("total_points_table":1,"mode_participation":"m","mode_tirage":"t"})";
    auto max = read_concours(head + "9223372036854775807" + tail);
    ASSERT_TRUE(max);
    EXPECT_EQ(max->nb_parties, INT64_MAX);
    auto min = read_concours(head + "-9223372036854775808" + tail);
    ASSERT_TRUE(min);
    EXPECT_EQ(min->nb_parties, INT64_MIN);
    EXPECT_FALSE(read_concours(head + "-9223372036854775809" + tail));
    // Whole values written with a fraction or an exponent are not integers.
    for (const char* n : {"4.0", "1e2", "-0"}) {
        auto r = read_concours(head + n + tail);
        ASSERT_FALSE(r) << n;
        EXPECT_TRUE(r.error().starts_with(kDataRefused + "invalid type: floating point `"))
            << r.error();
    }
}

// A repeated key is refused outright; the reader does not keep the first or the last value.
TEST(ConcoursInsertTest, RepeatedFieldInTheText) {
    auto t = read_concours(R"({"nom":"A","nom":"B"})");
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), kDataRefused + "duplicate field `nom`");
}

TEST(TableInsertTest, FormsAndRefusals) {
    // Object keys may come in any order. Each table reads as {numero, equipe_a, equipe_b}, so this
    // yields {1, "[1]", "[2]"}.
    auto obj = read_tables(R"([{"equipe_b":"[2]","numero":1,"equipe_a":"[1]"}])");
    ASSERT_TRUE(obj) << obj.error();
    EXPECT_EQ(*obj, (std::vector<TableInsert>{{1, "[1]", "[2]"}}));
    // Side texts are taken as they are, JSON or not.
    auto arr = read_tables(R"([[2,"pas du json",""]])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(*arr, (std::vector<TableInsert>{{2, "pas du json", ""}}));

    struct Case {
        const char* text;
        const char* message;
    };
    // The table reader refuses in the same way as ConcoursInsert: wrong type, missing field, too
    // short or too long an array, a bare string, a repeated key.
    const Case cases[] = {
        {R"({"numero":1,"equipe_a":[1],"equipe_b":"[2]"})",
         "invalid type: sequence, expected a string"},
        {R"({"numero":1,"equipe_a":"[1]"})", "missing field `equipe_b`"},
        {R"([1,"[1]"])", "invalid length 2, expected struct TableInsert with 3 elements"},
        {R"([1,"[1]","[2]",4])", "invalid length 4, expected fewer elements in array"},
        {R"("[1]")", "invalid type: string \"[1]\", expected struct TableInsert"},
        {R"({"numero":1,"numero":2,"equipe_a":"","equipe_b":""})", "duplicate field `numero`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case is wrapped in brackets, so it is the only element of the tables list. The
        // message then comes from reading that one element.
        auto r = read_tables("[" + std::string(c.text) + "]");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kTablesRefused + c.message);
    }
}

TEST(TableInsertTest, TheTablesArgument) {
    // An empty list is a valid argument and gives no tables.
    auto none = read_tables("[]");
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());

    // Both forms may be mixed in one list; each element is read on its own form.
    auto two = read_tables(R"([{"numero":1,"equipe_a":"[1]","equipe_b":"[2]"},[2,"[3]","[4]"]])");
    ASSERT_TRUE(two) << two.error();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[1], (TableInsert{2, "[3]", "[4]"}));

    // A lone table object is not taken as a one-element list: the argument itself must be a
    // sequence.
    auto object = read_tables(R"({"numero":1,"equipe_a":"","equipe_b":""})");
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error(), kTablesRefused + "invalid type: map, expected a sequence");

    // The third element lacks numero: the whole list fails.
    auto third =
        read_tables(R"([[1,"a","b"],[2,"c","d"],{"equipe_a":"e","equipe_b":"f"},[4,"g","h"]])");
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), kTablesRefused + "missing field `numero`");
}

}  // namespace
}  // namespace dv
