/*
 * These tests cover table_state_for_scores, which picks a table's state from its two optional
 * scores, a per-side minimum and the expected total, including int64 wrap-around. They also check
 * that a table with scores is inserted on the caller's connection and leaves with its transaction,
 * that the given state is stored as is, and that insert_tables keeps the tables it wrote before
 * the first refused insert.
 */
#include "services/tables_service.hpp"

#include "services/with_connection.hpp"
#include "support/db_fixture.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace dv::test {
namespace {

using std::nullopt;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Both scores absent gives pending, and exactly one absent gives waiting. Next, any score below
// the minimum gives error_minimum, a sum other than the total gives error_sum, and anything else
// is finished. The case 400, 400 shows the minimum is checked before the sum.
TEST(TableStateForScores, Rule) {
    struct Case {
        std::optional<std::int64_t> a, b;
        std::int64_t min, total;
        std::string_view etat;
    };
    const Case cases[] = {
        {nullopt, nullopt, 500, 1944, "pending"},
        {1000, nullopt, 500, 1944, "waiting"},
        {nullopt, -7, 500, 1944, "waiting"},
        {1000, 944, 500, 1944, "finished"},
        {500, 1444, 500, 1944, "finished"},
        {1500, 444, 500, 1944, "error_minimum"},
        {499, 1445, 500, 1944, "error_minimum"},
        {1000, 1000, 500, 1944, "error_sum"},
        {400, 400, 500, 1944, "error_minimum"},
        {162, 0, 0, 162, "finished"},
        {-1, 163, 0, 162, "error_minimum"},
        // The sum wraps around instead of failing.
        {kMax, 1, 0, kMin, "finished"},
        {kMax, kMax, 0, -2, "finished"},
        {kMax, kMax, 0, kMax, "error_sum"},
        {kMin, kMin, kMin, 0, "finished"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table_state_for_scores(c.a, c.b, c.min, c.total), c.etat)
            << (c.a ? std::to_string(*c.a) : "-") << " " << (c.b ? std::to_string(*c.b) : "-");
    }
}

class TablesService : public test::DbFixture {};

TEST_F(TablesService, TableWithScoresOnTheCallersTransaction) {
    const std::int64_t c = add_concours();
    const std::int64_t p = add_partie(c, 1);
    const std::int64_t a[] = {12, 13};
    const std::int64_t b[] = {-1};
    // A later step of the caller fails: the table goes with its transaction.
    auto undone =
        with_transaction(pool(), db::TxMode::Immediate, [&](db::Connection& conn) -> Result<void> {
            EXPECT_TRUE(
                insert_table_with_scores(conn, c, p, 4, a, {}, 90, nullopt, "weird").has_value());
            return std::unexpected(AppError::invalid_format());
        });
    ASSERT_FALSE(undone.has_value());
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables"), 0);
    auto done = with_transaction(pool(), db::TxMode::Immediate, [&](db::Connection& conn) {
        return insert_table_with_scores(conn, c, p, 4, a, b, 90, nullopt, "weird");
    });
    ASSERT_TRUE(done.has_value()) << app_error_message(done.error());
    auto t = get_tables_by_partie(pool(), p);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].equipe_a, "[12,13]");
    EXPECT_EQ((*t)[0].equipe_b, "[-1]");
    EXPECT_EQ((*t)[0].score_a, 90);
    EXPECT_EQ((*t)[0].score_b, nullopt);
    // score_b stays null as well.
    EXPECT_EQ((*t)[0].etat, "weird");  // kept, not recomputed
    EXPECT_EQ((*t)[0].numero, 4);

    const std::int64_t none[] = {0};
    // Round 9999 does not exist, so the insert fails as a database error on a plain pooled
    // connection.
    auto fk = insert_table_with_scores(*value_of(pool().acquire()), c, 9999, 1, none, none, nullopt,
                                       nullopt, "pending");
    ASSERT_FALSE(fk.has_value());
    EXPECT_TRUE(fk.error().is<AppError::Database>());
}

TEST_F(TablesService, InsertTablesStopsAtTheFirstFailure) {
    const std::int64_t c = add_concours();
    const std::int64_t p = add_partie(c, 1);
    // The trigger refuses only table number 2, so table 1 is already written when insert_tables
    // fails.
    exec(
        "CREATE TRIGGER refuse_two BEFORE INSERT ON tables WHEN NEW.numero = 2 "
        "BEGIN SELECT RAISE(ABORT, 'non'); END");
    const TableInsert list[] = {{1, "[1]", "[2]"}, {2, "[3]", "[4]"}, {3, "[5]", "[6]"}};
    auto r = insert_tables(pool(), c, p, list);
    ASSERT_FALSE(r.has_value());
    // In SQLite, extended code 1811 marks a constraint raised by a trigger.
    EXPECT_EQ(app_error_message(r.error()),
              "Erreur base de données: error returned from database: (code: 1811) non");
    // Table 3 is never tried, and table 1 is not undone.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables"), 1);  // the one before stays
}

}  // namespace
}  // namespace dv::test
