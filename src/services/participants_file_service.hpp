#pragma once
// A tournament's participant list as a CSV file: the text to export, and the
// merge of an imported text by participant number.

#include <cstdint>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "models/app_error.hpp"

namespace dv {

// The whole text of the participant list file of tournament `concours_id`:
// the header row of its layout ("equipes": numero, joueur1, joueur2;
// "individuel": numero, nom), then every participant in ascending numero.
// Another participation mode is InvalidFormat.
Result<std::string> export_participants_csv(const db::DbPool& pool, std::int64_t concours_id);

// Merges the records of `text` into the tournament's participants, in one
// transaction on one pooled connection: a number already present is updated
// (id, numero and lot kept; the other layout's names cleared), a new number is
// added without lot; nobody is removed. Any failure rolls everything back.
// The text is read where it stands (taken, not copied: a list may be large).
Result<void> import_participants_csv(const db::DbPool& pool, std::int64_t concours_id,
                                     std::string text);

}  // namespace dv
