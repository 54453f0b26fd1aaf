/*
 * Checks the two texts of each AppError variant: the display text from app_error_message and the
 * diagnostic form from app_error_diagnostic. The JSON and CSV display texts must hide their cause.
 * Wrapping must keep the library error value whole and movable, and map_csv_writer_error must pass
 * finished bytes through while turning a writer failure into the Csv variant.
 */
#include "models/app_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"

namespace dv {
namespace {

// Parses text that must fail and returns its error. If the parse succeeds, the EXPECT fails and an
// empty ParseError is returned, so the caller still gets a value.
json::ParseError parse_failure(std::string_view text) {
    auto r = json::parse(text);
    EXPECT_FALSE(r.has_value());
    return r ? json::ParseError{} : r.error();
}

struct Case {
    const char* name;
    AppError error;
    std::string message;
    std::string diagnostic;
};

TEST(AppErrorTest, EveryVariantHasItsDisplayTextAndDiagnosticForm) {
    // The display and diagnostic forms differ: the not-found display keeps raw quotes, backslashes
    // and newlines, while the diagnostic puts the text in quotes and escapes them.
    const std::vector<Case> cases = {
        {"database row not found", AppError(db::DbError::row_not_found()),
         "Erreur base de données: no rows returned by a query that expected to return at least "
         "one row",
         "Database(no row where the query needed one)"},
        {"database engine", AppError(db::DbError::engine(2067, "UNIQUE constraint failed: t.c")),
         "Erreur base de données: error returned from database: (code: 2067) UNIQUE constraint "
         "failed: t.c",
         "Database(SQLite refused it (code 2067): \"UNIQUE constraint failed: t.c\")"},
        {"json", AppError(parse_failure("[1,")), "Erreur JSON",
         "Json(\"EOF while parsing a value at line 1 column 3\")"},
        {"csv", AppError(csv::Error::io("disk full")), "Erreur CSV",
         "Csv(the output could not be stored: \"disk full\")"},
        {"not found", AppError::not_found("Concours introuvable"), "NotFound: Concours introuvable",
         "NotFound(\"Concours introuvable\")"},
        {"not found, empty text", AppError::not_found(""), "NotFound: ", "NotFound(\"\")"},
        {"not found, escapes", AppError::not_found("a\"b\\c\nd"), "NotFound: a\"b\\c\nd",
         "NotFound(\"a\\\"b\\\\c\\nd\")"},
        {"tirage", AppError::tirage_deja_effectue(),
         "Le tirage a déjà été effectué pour cette partie", "TirageDejaEffectue"},
        {"aucune table", AppError::aucune_table_generee(),
         "Aucune table n'a pu être générée. Vérifiez le nombre de participants.",
         "AucuneTableGeneree"},
        {"invalid format", AppError::invalid_format(), "Format d'import invalide ou non reconnu",
         "InvalidFormat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app_error_message(c.error), c.message);
        EXPECT_EQ(app_error_diagnostic(c.error), c.diagnostic);
    }
}

TEST(AppErrorTest, JsonAndCsvTextsHideTheCause) {
    for (const char* bad : {"", "[1,]", "{\"a\" 1}", "tru"})
        EXPECT_EQ(app_error_message(AppError(parse_failure(bad))), "Erreur JSON") << bad;
    // An unequal-lengths error with its counts filled in; the display text still leaves them out.
    csv::Error unequal;
    unequal.kind = csv::ErrorKind::UnequalLengths;
    unequal.expected_len = 3;
    unequal.len = 4;
    EXPECT_EQ(app_error_message(AppError(unequal)), "Erreur CSV");
}

TEST(AppErrorTest, WrappingKeepsTheLibraryValueWhole) {
    const auto engine = db::DbError::engine(5, "database is locked");
    // Built by implicit conversion from the database error.
    AppError e = engine;
    ASSERT_TRUE(e.is<AppError::Database>());
    EXPECT_EQ(e.get_if<AppError::Database>()->error, engine);

    // Movable between threads and out of a Result.
    Result<int> r = std::unexpected(AppError::not_found("x"));
    // Moving out of the Result's error leaves a usable NotFound that keeps its text.
    AppError moved = std::move(r.error());
    ASSERT_NE(moved.get_if<AppError::NotFound>(), nullptr);
    EXPECT_EQ(moved.get_if<AppError::NotFound>()->text, "x");
}

TEST(MapCsvWriterErrorTest, FinishedBytesPassAndAFailedFlushIsACsvError) {
    // Both a file with rows and a writer that wrote nothing pass through unchanged.
    for (const std::string& bytes : {std::string("numero,nom\n1,A\n"), std::string()}) {
        csv::Writer w;
        if (!bytes.empty()) {
            ASSERT_TRUE(w.write_record({"numero", "nom"}));
            ASSERT_TRUE(w.write_record({"1", "A"}));
        }
        auto r = map_csv_writer_error(w.finish());
        ASSERT_TRUE(r) << bytes;
        EXPECT_EQ(*r, bytes);
    }

    // An io failure becomes the Csv variant, keeping its kind and message.
    auto failed = map_csv_writer_error(std::unexpected(csv::Error::io("No space left on device")));
    ASSERT_FALSE(failed);
    const auto* wrapped = failed.error().get_if<AppError::Csv>();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->error.kind, csv::ErrorKind::Io);
    EXPECT_EQ(wrapped->error.message, "No space left on device");
    EXPECT_EQ(app_error_message(failed.error()), "Erreur CSV");
}

}  // namespace
}  // namespace dv
