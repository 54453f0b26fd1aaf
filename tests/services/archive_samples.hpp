#pragma once
// Shared by the archive tests: a sample archive and what its copies share.

#include <filesystem>
#include <string>
#include <vector>

#include "services/import_export_service.hpp"
#include "support/reference_cases.hpp"

namespace dv::archive_samples {

namespace fs = std::filesystem;

// A message naming a whole float may be written "1000" or "1000.0".
inline std::string without_point_zero(std::string s) {
    for (std::size_t p; (p = s.find(".0`")) != std::string::npos;) s.erase(p, 2);
    return s;
}

inline ConcoursExport sample_archive() {
    ConcoursExport a;
    a.meta = {std::string(kArchiveFormat),     "1.0",       1u,
              "2025-03-14T09:26:53.589+00:00", "Donnevale", ""};
    a.concours = {"Concours \"d'été\"\t🂡",
                  "Salle des fêtes",
                  "2025-06-21",
                  2,
                  400,
                  12,
                  162,
                  1000,
                  "equipes",
                  "classement",
                  std::nullopt,
                  1};
    a.participants = {{1, std::nullopt, "Zoé", "Élodie", "Jambon"},
                      {2, std::nullopt, "Ana\\", "Bob", std::nullopt},
                      {5, std::nullopt, "Chloé", std::nullopt, std::nullopt}};
    a.parties = {
        {1, "finished", {{1, {1}, {2}, 600, 400, "finished"}, {2, {5}, {}, 700, 100, "error_sum"}}},
        {2, "active", {{1, {2}, {1}, std::nullopt, std::nullopt, "pending"}}},
        {3, "pending", {}}};
    return a;
}

// Signed as the export signs it.
inline ConcoursExport signed_copy(ConcoursExport a) {
    a.meta.signature = archive_signature(a);
    return a;
}

// Content without what an export makes anew.
inline ConcoursExport content(ConcoursExport a) {
    a.meta = {};
    return a;
}

}  // namespace dv::archive_samples
