#pragma once
// The one error type of the core. Every service operation returns its result
// or an AppError; the command layer turns it into its display text.

#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "csv/csv.hpp"
#include "db/error.hpp"
#include "json/json.hpp"

namespace dv {

class AppError {
  public:
    // The variants, in their declaration order. Library errors are kept whole.
    struct Database {
        db::DbError error;
    };
    struct Json {
        json::ParseError error;
    };
    struct Csv {
        csv::Error error;
    };
    struct NotFound {
        std::string text;
    };
    struct TirageDejaEffectue {};
    struct AucuneTableGeneree {};
    struct InvalidFormat {};

    using Variant = std::variant<Database, Json, Csv, NotFound, TirageDejaEffectue,
                                 AucuneTableGeneree, InvalidFormat>;

    AppError(Database v) : v_(std::move(v)) {}
    AppError(Json v) : v_(std::move(v)) {}
    AppError(Csv v) : v_(std::move(v)) {}
    AppError(NotFound v) : v_(std::move(v)) {}
    AppError(TirageDejaEffectue v) : v_(v) {}
    AppError(AucuneTableGeneree v) : v_(v) {}
    AppError(InvalidFormat v) : v_(v) {}

    // Wrapping a library failure adds nothing and translates nothing; these are
    // implicit so that `std::unexpected(AppError(e))` and the db layer's query
    // callbacks returning Result<...> work directly.
    AppError(db::DbError e) : v_(Database{std::move(e)}) {}
    AppError(json::ParseError e) : v_(Json{std::move(e)}) {}
    AppError(csv::Error e) : v_(Csv{std::move(e)}) {}

    static AppError not_found(std::string text) { return NotFound{std::move(text)}; }
    static AppError tirage_deja_effectue() { return TirageDejaEffectue{}; }
    static AppError aucune_table_generee() { return AucuneTableGeneree{}; }
    static AppError invalid_format() { return InvalidFormat{}; }

    const Variant& value() const noexcept { return v_; }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(v_);
    }
    template <class T>
    const T* get_if() const noexcept {
        return std::get_if<T>(&v_);
    }

  private:
    Variant v_;
};

template <class T>
using Result = std::expected<T, AppError>;

// The display text the pages receive, e.g. "Erreur base de données: " and the
// database's own text, or "Erreur JSON" whatever the JSON failure was.
std::string app_error_message(const AppError& error);

// The form written on the error output by the imports: the variant's name,
// then the wrapped value's own description in parentheses, e.g.
// NotFound("Concours introuvable"), Database(no row where the query needed one),
// InvalidFormat.
std::string app_error_diagnostic(const AppError& error);

// The outcome of finishing an in-memory CSV writer: its bytes unchanged, or
// the failure to flush them wrapped as a CSV error.
Result<std::string> map_csv_writer_error(std::expected<std::string, csv::Error> finished);

}  // namespace dv
