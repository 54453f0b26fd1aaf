# The migration scripts are built into dv_db: a generated source holds their bytes
# exactly as stored (CR LF line ends included, which the checksums cover).
file(GLOB dv_db_migration_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/migrations/*.sql")
string(REPLACE ";" "|" dv_db_migration_arg "${dv_db_migration_files}")
set(dv_db_migrations_cpp "${CMAKE_CURRENT_BINARY_DIR}/dv_db_embedded_migrations.cpp")
add_custom_command(
  OUTPUT "${dv_db_migrations_cpp}"
  COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${dv_db_migrations_cpp}" "-DFILES=${dv_db_migration_arg}"
          -P "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  DEPENDS ${dv_db_migration_files} "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  COMMENT "Embedding the database migrations"
  VERBATIM)
target_sources(dv_db PRIVATE "${dv_db_migrations_cpp}")
