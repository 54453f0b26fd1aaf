#include "models/fields.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/inputs.hpp"
#include "models/records.hpp"

namespace dv {
namespace {

// Every shared field of a tournament reaches the record that takes it, each
// by its own name: values that all differ show a field taken from another.
TEST(CopyByName, TournamentFieldsGoByName) {
    Concours c;
    c.id = 9;
    c.nom = "nom";
    c.lieu = "lieu";
    c.date = "date";
    c.nb_parties = 1;
    c.min_points_equipe = 2;
    c.donnes_par_partie = 3;
    c.points_par_tour = 4;
    c.total_points_table = 5;
    c.mode_participation = "mode_participation";
    c.mode_tirage = "mode_tirage";
    c.reglement = "reglement";
    c.inscriptions_bloquees = 6;
    c.created_at = "created_at";

    const ConcoursInsert expected{
        "nom", "lieu", "date", 1, 2, 3, 4, 5, "mode_participation", "mode_tirage", "reglement"};
    EXPECT_EQ(copy_by_name<ConcoursInsert>(c), expected);
    EXPECT_EQ(c.nom, "nom");  // copied from an lvalue

    EXPECT_EQ(copy_by_name<ConcoursInsert>(std::move(c)), expected);
}

}  // namespace
}  // namespace dv
