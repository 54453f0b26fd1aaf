#pragma once
// The database fixture of every test that touches one: a fresh folder holding
// an empty "belote.db", as the start-up creates it; openers for the tests that
// choose their own options; the test's own migrated pool, opened on first use
// (so a test that never asks for it starts with the file untouched and no pool
// thread); and direct SQL to arrange and inspect beside the code under test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "support/temp_dir.hpp"

namespace dv::test {

inline std::int64_t foreign_keys_of(db::Connection& c) {
    auto r = c.query_one("PRAGMA foreign_keys",
                         [](const db::Row& row) { return row.get_i64("foreign_keys"); });
    return r ? *r : -1;
}

class DbFixture : public ::testing::Test {
  protected:
    TempDir dir_;
    std::string file_ = dir_.write("belote.db").string();

    // Failures throw: the test stops there with the database's message.
    db::Connection open_connection(const db::ConnectionOptions& o = {}) const {
        auto c = db::Connection::open(file_, o);
        if (!c) throw std::runtime_error("open: " + c.error().message());
        return std::move(*c);
    }
    db::DbPool open_pool(const db::PoolOptions& o = {}) const {
        auto p = db::DbPool::open(file_, o);
        if (!p) throw std::runtime_error("pool: " + p.error().message());
        return std::move(*p);
    }
    db::DbPool migrated_pool(const db::PoolOptions& o = {}) const {
        auto p = open_pool(o);
        auto r = db::run_migrations(p);
        if (!r) throw std::runtime_error("migrations: " + r.error().message());
        return p;
    }

    // The test's pool, with the full schema.
    const std::shared_ptr<db::DbPool>& shared_pool() const {
        if (!pool_) pool_ = std::make_shared<db::DbPool>(migrated_pool());
        return pool_;
    }
    db::DbPool& pool() const { return *shared_pool(); }

    // Runs a script on the test's pool; gives the last inserted row id.
    std::int64_t exec(const std::string& sql) const {
        auto conn = acquire();
        auto r = conn.connection().execute_script(sql);
        EXPECT_TRUE(r.has_value()) << r.error().message() << "\n" << sql;
        return conn.connection().last_insert_rowid();
    }
    // The integer column `v` of the one row of `sql` (-1 when it fails).
    std::int64_t scalar(const std::string& sql) const {
        auto v = acquire().connection().query_one(
            sql, [](const db::Row& row) { return row.get_i64("v"); });
        EXPECT_TRUE(v.has_value()) << v.error().message() << "\n" << sql;
        return v ? *v : -1;
    }
    // The text column `v` of the one row of `sql`.
    std::optional<std::string> text(const std::string& sql) const {
        auto v = acquire().connection().query_one(
            sql, [](const db::Row& row) { return row.get_opt_text("v"); });
        EXPECT_TRUE(v.has_value()) << v.error().message() << "\n" << sql;
        return v ? *v : std::nullopt;
    }

    // A tournament row with the given modes; gives its id.
    std::int64_t add_concours(const std::string& mode_participation = "equipes",
                              const std::string& mode_tirage = "aleatoire",
                              std::int64_t min_points = 500, std::int64_t total = 1944) const {
        return exec(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
            "donnes_par_partie, points_par_tour, total_points_table, mode_participation, "
            "mode_tirage) VALUES ('C', '2025-01-01', 4, " +
            std::to_string(min_points) + ", 12, 162, " + std::to_string(total) + ", '" +
            mode_participation + "', '" + mode_tirage + "')");
    }

    // A round of the tournament; gives its id.
    std::int64_t add_partie(std::int64_t concours_id, std::int64_t numero,
                            const std::string& etat = "pending") const {
        return insert("INSERT INTO parties (concours_id, numero, etat) VALUES (?, ?, ?)",
                      concours_id, numero, etat);
    }
    // A table of the round, its sides' texts stored as given; gives its id.
    std::int64_t add_table(std::int64_t concours_id, std::int64_t partie_id, std::int64_t numero,
                           const std::string& equipe_a, const std::string& equipe_b,
                           std::optional<std::int64_t> score_a = std::nullopt,
                           std::optional<std::int64_t> score_b = std::nullopt,
                           const std::string& etat = "pending") const {
        return insert(
            "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, "
            "score_b, etat) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b, etat);
    }

  private:
    template <class... A>
    std::int64_t insert(std::string_view sql, const A&... args) const {
        auto conn = acquire();
        auto r = conn.connection().execute(sql, args...);
        EXPECT_TRUE(r.has_value()) << r.error().message() << "\n" << sql;
        return conn.connection().last_insert_rowid();
    }
    db::PooledConnection acquire() const {
        auto conn = pool().acquire();
        if (!conn) throw std::runtime_error("acquire: " + conn.error().message());
        return std::move(*conn);
    }

    mutable std::shared_ptr<db::DbPool> pool_;
};

}  // namespace dv::test
