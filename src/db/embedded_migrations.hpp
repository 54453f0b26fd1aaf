#pragma once

// The migration files built into the program (generated source; see migrations.cmake).

#include <cstddef>

namespace dv::db::detail {

struct EmbeddedFile {
    const char* name;  // e.g. "0002_suppression_limite_tables.sql"
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedFile embedded_migrations[];
extern const std::size_t embedded_migration_count;

}  // namespace dv::db::detail
