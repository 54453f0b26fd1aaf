/*
 * Test base that gives each test an empty database file in a fresh temporary folder. It adds
 * helpers that open a connection, a pool, or a pool with every migration applied. Each helper
 * throws with the failing step's message, so a failed setup ends the test.
 */
#pragma once

#include "db/connection.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dv::db::test {

inline std::int64_t foreign_keys_of(Connection& c) {
    auto r = c.query_one("PRAGMA foreign_keys", [](const Row& row) { return row.get_i64("foreign_keys"); });
    return r ? *r : -1;
}

// An empty database file in a fresh folder, as the start-up creates it.
struct DbFile : ::testing::Test {
    dv::test::TempDir dir;
    std::string path = dir.write("belote.db").string();

    Connection open_connection(const ConnectionOptions& o = {}) {
        auto c = Connection::open(path, o);
        if (!c) throw std::runtime_error("open: " + c.error().message());
        return std::move(*c);
    }
    DbPool open_pool(const PoolOptions& o = {}) {
        auto p = DbPool::open(path, o);
        if (!p) throw std::runtime_error("pool: " + p.error().message());
        return std::move(*p);
    }
    DbPool migrated_pool(const PoolOptions& o = {}) {
        auto p = open_pool(o);
        auto r = run_migrations(p);
        if (!r) throw std::runtime_error("migrations: " + r.error().message());
        return p;
    }
};

}  // namespace dv::db::test
