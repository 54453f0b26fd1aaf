// How a service reaches the database: one borrowed connection for its whole
// work, and a transaction on it that keeps only a work that succeeded.

#include "services/with_connection.hpp"

#include <gtest/gtest.h>

#include "support/db_fixture.hpp"

namespace dv {
namespace {

class WithTransaction : public test::DbFixture {
  protected:
    std::int64_t settings() const { return scalar("SELECT count(*) AS v FROM settings"); }
    static db::DbResult<std::int64_t> insert(db::Connection& c, const char* code) {
        return c.execute("INSERT INTO settings (code, value) VALUES (?, '1')", code);
    }
};

TEST_F(WithTransaction, KeepsOnlyTheWorkThatSucceeds) {
    // The work's own failure: what it wrote goes, its error comes back as it was.
    auto refused =
        with_transaction(pool(), db::TxMode::Deferred, [&](db::Connection& c) -> Result<void> {
            EXPECT_TRUE(insert(c, "a"));
            EXPECT_EQ(pool().idle_count() + 1, pool().size());  // the work holds one connection
            EXPECT_EQ(settings(), 0);                           // another one does not see its row
            return std::unexpected(AppError::invalid_format());
        });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<AppError::InvalidFormat>());
    EXPECT_EQ(settings(), 0);

    // A statement refused by the database: the same, as a database error.
    auto failed = with_transaction(pool(), db::TxMode::Immediate, [&](db::Connection& c) {
        EXPECT_TRUE(insert(c, "b"));
        return without_count(c.execute("INSERT INTO settings (code, value) VALUES ('c', NULL)"));
    });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<AppError::Database>());
    EXPECT_EQ(settings(), 0);
    EXPECT_EQ(pool().idle_count(), pool().size());  // every connection is back

    auto kept = with_transaction(pool(), db::TxMode::Deferred,
                                 [&](db::Connection& c) { return without_count(insert(c, "a")); });
    ASSERT_TRUE(kept) << app_error_message(kept.error());
    EXPECT_EQ(settings(), 1);
    EXPECT_EQ(pool().idle_count(), pool().size());
}

}  // namespace
}  // namespace dv
