/*
 * Turns an AppError into its two texts, the display message the pages receive and the diagnostic
 * form written on the error output, and wraps a failed CSV writer's finish as an error. Both texts
 * visit the variant with one lambda per alternative.
 */
#include "models/app_error.hpp"

#include <type_traits>

namespace dv {
namespace {

// Inherits each lambda's call operator, so one object answers every alternative; std::visit does
// not compile if an alternative has no matching lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The reader's message, with its place when it has one.
std::string json_diagnostic(const json::ParseError& e) {
    return db::quote_for_diagnostic(e.message);
}

}  // namespace

std::string app_error_message(const AppError& error) {
    // Every lambda returns std::string, hence the explicit std::string around the literals:
    // std::visit needs one return type for all alternatives.
    return std::visit(
        Overloaded{
            [](const AppError::Database& d) {
                return std::string("Erreur base de données: ") + d.error.message();
            },
            [](const AppError::Json&) { return std::string("Erreur JSON"); },
            [](const AppError::Csv&) { return std::string("Erreur CSV"); },
            [](const AppError::NotFound& n) { return "NotFound: " + n.text; },
            [](const AppError::TirageDejaEffectue&) {
                return std::string("Le tirage a déjà été effectué pour cette partie");
            },
            [](const AppError::AucuneTableGeneree&) {
                return std::string(
                    "Aucune table n'a pu être générée. Vérifiez le nombre de participants.");
            },
            [](const AppError::InvalidFormat&) {
                return std::string("Format d'import invalide ou non reconnu");
            },
        },
        error.value());
}

std::string app_error_diagnostic(const AppError& error) {
    return std::visit(
        Overloaded{
            [](const AppError::Database& d) { return "Database(" + d.error.diagnostic() + ")"; },
            [](const AppError::Json& j) { return "Json(" + json_diagnostic(j.error) + ")"; },
            [](const AppError::Csv& c) { return "Csv(" + c.error.diagnostic() + ")"; },
            [](const AppError::NotFound& n) {
                // The text goes through the database layer's quoting, so "Concours introuvable"
                // comes out as NotFound("Concours introuvable").
                return "NotFound(" + db::quote_for_diagnostic(n.text) + ")";
            },
            [](const AppError::TirageDejaEffectue&) { return std::string("TirageDejaEffectue"); },
            [](const AppError::AucuneTableGeneree&) { return std::string("AucuneTableGeneree"); },
            [](const AppError::InvalidFormat&) { return std::string("InvalidFormat"); },
        },
        error.value());
}

Result<std::string> map_csv_writer_error(std::expected<std::string, csv::Error> finished) {
    // The csv::Error becomes the Csv alternative through AppError's implicit constructor; on
    // success the bytes are moved out unchanged.
    if (!finished) return std::unexpected(AppError(std::move(finished.error())));
    return std::move(*finished);
}

}  // namespace dv
