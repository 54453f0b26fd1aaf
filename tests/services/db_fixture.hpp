/*
 * Gives each test a database of its own. TempDir makes a folder named by process id and a counter,
 * and removes it on destruction. In SetUp, DbFixture creates an empty file there, opens a pool on
 * it and runs the migrations. The helpers exec, scalar and text each take a connection from that
 * pool for one statement.
 */
#pragma once

// A fresh database file with the full schema, in a temporary folder of its own,
// removed when the fixture goes.

#include "db/connection.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace dv::testing {

class TempDir {
public:
    TempDir() {
        // A counter shared by every TempDir of the process, so two in one run get different names,
        // e.g. dv-cmd-1234-0 then dv-cmd-1234-1.
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path();
        path_ = base / ("dv-cmd-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A folder already under that name is cleared, so each fixture starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code form, so a failed removal does not throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copies would each remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = (dir_.path() / "belote.db").string();
        { std::ofstream(file_, std::ios::binary); }
        auto pool = db::DbPool::open(file_);
        ASSERT_TRUE(pool.has_value()) << pool.error().message();
        pool_ = std::make_shared<db::DbPool>(std::move(*pool));
        auto migrated = db::run_migrations(*pool_);
        ASSERT_TRUE(migrated.has_value()) << migrated.error().message();
    }

    db::DbPool& pool() { return *pool_; }

    // Direct SQL for setting up and inspecting, beside the code under test.
    std::int64_t exec(const std::string& sql) {
        auto conn = pool_->acquire();
        EXPECT_TRUE(conn.has_value());
        auto r = conn->connection().execute_script(sql);
        EXPECT_TRUE(r.has_value()) << r.error().message() << "\n" << sql;
        // add_concours gives this as the new row's id.
        return conn->connection().last_insert_rowid();
    }
    std::int64_t scalar(const std::string& sql) {
        auto conn = pool_->acquire();
        EXPECT_TRUE(conn.has_value());
        auto v = conn->connection().query_one(sql, [](const db::Row& row) {
            // The query must name its single column v.
            return row.get_i64("v");
        });
        EXPECT_TRUE(v.has_value()) << v.error().message() << "\n" << sql;
        // -1 after the failure is recorded, so the test can go on.
        return v ? *v : -1;
    }
    std::optional<std::string> text(const std::string& sql) {
        auto conn = pool_->acquire();
        EXPECT_TRUE(conn.has_value());
        auto v = conn->connection().query_one(sql, [](const db::Row& row) {
            return row.get_opt_text("v");
        });
        EXPECT_TRUE(v.has_value()) << v.error().message() << "\n" << sql;
        // nullopt both for a NULL value and for a failed query.
        return v ? *v : std::nullopt;
    }

    // A tournament row with the given modes; gives its id.
    std::int64_t add_concours(const std::string& mode_participation = "equipes",
                              const std::string& mode_tirage = "aleatoire",
                              std::int64_t min_points = 500, std::int64_t total = 1944) {
        // The modes go between quotes as given; the other columns are fixed: 4 parties, 12 donnes,
        // 162 points per tour.
        return exec("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
                    "donnes_par_partie, points_par_tour, total_points_table, mode_participation, "
                    "mode_tirage) VALUES ('C', '2025-01-01', 4, " +
                    std::to_string(min_points) + ", 12, 162, " + std::to_string(total) + ", '" +
                    mode_participation + "', '" + mode_tirage + "')");
    }

    // Declared before pool_, so it is destroyed after it: the pool is closed before the folder and
    // file are removed.
    TempDir dir_;
    std::string file_;
    std::shared_ptr<db::DbPool> pool_;
};

}  // namespace dv::testing
