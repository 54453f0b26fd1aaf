#pragma once

// Rounds of a tournament, the draw of their tables and the cumulative ranking.

#include "db/connection.hpp"
#include "db/pool.hpp"
#include "models/app_error.hpp"
#include "models/inputs.hpp"
#include "models/records.hpp"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dv {

// ---- rounds

// The rounds numbered 1..nb_parties that the tournament does not have yet,
// "pending", in one transaction: all of them or, on a failure, none.
// nb_parties below 1 inserts nothing.
Result<void> create_parties(const db::DbPool& pool, std::int64_t concours_id,
                            std::int64_t nb_parties);

// By numero ascending.
Result<std::vector<Partie>> get_parties_by_concours(const db::DbPool& pool,
                                                    std::int64_t concours_id);
Result<std::vector<Partie>> get_parties_by_concours(db::Connection& conn, std::int64_t concours_id);

// The tournament's round with that number; none is the missing-row error.
Result<Partie> get_partie_by_numero(const db::DbPool& pool, std::int64_t concours_id,
                                    std::int64_t numero);

// One round by id; none is the missing-row error.
Result<Partie> get_partie_by_id(const db::DbPool& pool, std::int64_t id);
Result<Partie> get_partie_by_id(db::Connection& conn, std::int64_t id);

// Stores the state text unchanged; no round with that id is no failure.
Result<void> set_etat_partie(const db::DbPool& pool, std::int64_t partie_id, std::string_view etat);
Result<void> set_etat_partie(db::Connection& conn, std::int64_t partie_id, std::string_view etat);

// True when no table of the round has a state other than "finished".
Result<bool> can_finalize_partie(const db::DbPool& pool, std::int64_t partie_id);

// On the caller's transaction (the archive import); gives the new round's id.
Result<std::int64_t> insert_partie(db::Connection& conn, std::int64_t concours_id,
                                   std::int64_t numero, std::string_view etat);

// ---- points and ranking

// Participant id -> points accumulated.
using PointsMap = std::unordered_map<std::int64_t, std::int64_t>;

// Each set score credited to every id of its side (an id twice, twice); a side
// that does not read credits nobody.
PointsMap points_by_participant(std::span<const Table> tables);

// Every table of the tournament's rounds numbered strictly below `partie_numero`: what
// the draw by ranking counts. (The ranking reads the rounds up to its number row by row.)
Result<std::vector<Table>> get_tables_before_partie(db::Connection& conn, std::int64_t concours_id,
                                                    std::int64_t partie_numero);

// Participant id -> participant.
using ParticipantIndex = std::unordered_map<std::int64_t, Participant>;

// One entry per credited participant of the index (others are skipped),
// highest total first, ties by numero; competition ranks (1, 2, 2, 4).
std::vector<ClassementEntry> build_classement(const PointsMap& points,
                                              const ParticipantIndex& participants);

// The ranking over the rounds numbered 1..partie_numero.
Result<std::vector<ClassementEntry>> get_classement_partie(const db::DbPool& pool,
                                                           std::int64_t concours_id,
                                                           std::int64_t partie_numero);

// ---- the draw

// Stable sort, most points first; no entry counts 0.
void order_by_points(std::vector<std::int64_t>& candidates, const PointsMap& points);
// Uniformly random order (Fisher-Yates).
void shuffle_candidates(std::vector<std::int64_t>& candidates, std::mt19937_64& rng);
// Cuts the ordered list into tables numbered from 1: two teams a table when
// `equipes`, else four players (1st and 2nd against 3rd and 4th). Leftovers get none.
std::vector<TableInsert> form_tables(std::span<const std::int64_t> ordered, bool equipes);

// Draws the round's tables and marks the round "active". Everything from the
// check for existing tables to the state change runs in one immediate
// transaction: two draws of one round exclude each other, and a failure
// leaves nothing of the draw behind.
Result<void> effectuer_tirage(const db::DbPool& pool, std::int64_t partie_id);

}  // namespace dv
