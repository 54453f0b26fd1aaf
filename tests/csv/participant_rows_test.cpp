/*
 * Checks how participant rows for team (equipes) and individual files are read from and written to
 * CSV. Reading runs bytes through a UTF-8 check, HeaderReader and a per-record conversion, and
 * renders the outcome as lines: "ROW {json}" for each row, ending with END, ERROR or READ_ERROR.
 * The results are compared with reference files and inline cases. Writing parses a small
 * JSON-shaped input with RowsParser, writes the header and rows through Writer, and compares the
 * exact bytes with the reference answer.
 */
#include "csv/participant_rows.hpp"

#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "support/reference_cases.hpp"

namespace dv::csv {
namespace {

using dv::test::case_name;
using dv::test::expected_answer;
using dv::test::read_file;
using dv::test::reference_cases;

// ---------------------------------------------------------------- JSON text of a row

std::string to_json(const CsvParticipantEquipe& r) {
    // append_compact_string adds the name as a quoted JSON string, escaping it, as in the "names
    // kept with spaces and quotes" case, where B" becomes "B\"".
    std::string out = "{\"numero\":" + std::to_string(r.numero) + ",\"joueur1\":";
    json::append_compact_string(out, r.joueur1);
    out += ",\"joueur2\":";
    json::append_compact_string(out, r.joueur2);
    return out + "}";
}

std::string to_json(const CsvParticipantIndividuel& r) {
    std::string out = "{\"numero\":" + std::to_string(r.numero) + ",\"nom\":";
    json::append_compact_string(out, r.nom);
    return out + "}";
}

// What an import reads from a file, record by record, in the answer form of
// the reference set.
template <class Row, class Convert>
std::string describe_read(const std::string& bytes, Convert convert) {
    // The whole input is checked before any parsing, so invalid UTF-8 anywhere yields only
    // READ_ERROR, with no ROW lines before it.
    if (!dv::json::is_valid_utf8(bytes)) return "READ_ERROR: stream did not contain valid UTF-8\n";
    // The reader is built from a local copy of the bytes.
    std::string text = bytes;
    HeaderReader reader(text);
    std::string out;
    for (;;) {
        auto record = reader.next();
        // Reading stops at the first failure, but rows already rendered stay in the output before
        // ERROR.
        if (!record) return out + "ERROR\n";
        if (!*record) return out + "END\n";
        // The headers are passed with every record so the conversion can find columns by name; the
        // position goes into any error it builds.
        auto row = convert(reader.headers(), **record, reader.record_position());
        if (!row) return out + "ERROR\n";
        out += "ROW " + to_json(*row) + "\n";
    }
}

std::string read_equipes(const std::string& bytes) {
    return describe_read<CsvParticipantEquipe>(bytes, csv_participant_equipe_from_record);
}
std::string read_individuel(const std::string& bytes) {
    return describe_read<CsvParticipantIndividuel>(bytes, csv_participant_individuel_from_record);
}

// Each case file found in the csv-equipes folder is one test, named by case_name, and its answer
// comes from expected_answer.
class EquipesReference : public testing::TestWithParam<std::filesystem::path> {};
TEST_P(EquipesReference, ReadsAsExpected) {
    EXPECT_EQ(read_equipes(read_file(GetParam())), expected_answer(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Csv, EquipesReference, testing::ValuesIn(reference_cases("csv-equipes")),
                         case_name);

class IndividuelReference : public testing::TestWithParam<std::filesystem::path> {};
TEST_P(IndividuelReference, ReadsAsExpected) {
    EXPECT_EQ(read_individuel(read_file(GetParam())), expected_answer(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Csv, IndividuelReference,
                         testing::ValuesIn(reference_cases("csv-individuel")), case_name);

// ---------------------------------------------------------------- writing

// The write cases give `[[numero, name, ...], ...]` with `null` for an absent
// name; a small reader for exactly that shape.
struct InputRow {
    std::int64_t numero = 0;
    std::vector<std::optional<std::string>> names;
};

// Reads exactly the input shape of the write cases and throws std::runtime_error, or an exception
// from std::stoll or string::at, on anything else. i_ only moves forward through t_.
class RowsParser {
  public:
    explicit RowsParser(std::string_view t) : t_(t) {}

    std::vector<InputRow> parse() {
        std::vector<InputRow> rows;
        expect('[');
        // The comma operator steps past ']' before returning the empty list.
        if (peek() == ']') return ++i_, rows;
        for (;;) {
            expect('[');
            InputRow row;
            row.numero = number();
            // Each comma after the number brings one name, either null, stored as an empty
            // optional, or a JSON string.
            while (peek() == ',') {
                ++i_;
                if (peek() == 'n') {
                    literal("null");
                    row.names.emplace_back();
                } else {
                    row.names.emplace_back(string());
                }
            }
            expect(']');
            rows.push_back(std::move(row));
            if (peek() != ',') break;
            ++i_;
        }
        expect(']');
        return rows;
    }

  private:
    // Skipping whitespace moves i_ forward, so calling peek() also consumes leading spaces. It
    // returns '\0' at the end of the text.
    char peek() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
        return i_ < t_.size() ? t_[i_] : '\0';
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("expected ") + c);
        ++i_;
    }
    void literal(std::string_view w) {
        if (t_.substr(i_, w.size()) != w) throw std::runtime_error("bad literal");
        i_ += w.size();
    }
    // The leading peek() skips spaces. Minus signs and digits are then taken in any order, and
    // std::stoll throws when none are found.
    std::int64_t number() {
        peek();
        std::size_t start = i_;
        while (i_ < t_.size() &&
               (t_[i_] == '-' || std::isdigit(static_cast<unsigned char>(t_[i_]))))
            ++i_;
        return std::stoll(std::string(t_.substr(start, i_ - start)));
    }
    // Encodes one code point as UTF-8. For example, 0xE9 is below 0x800, so it becomes 0xC0|3 =
    // 0xC3 and then 0x80|0x29 = 0xA9.
    void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    unsigned hex4() {
        unsigned v = std::stoul(std::string(t_.substr(i_, 4)), nullptr, 16);
        i_ += 4;
        return v;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (t_.at(i_) != '"') {
            char c = t_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = t_.at(i_++);
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        i_ += 2;  // "\u" of the low surrogate
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    out += e;
            }
        }
        // Steps past the closing quote.
        ++i_;
        return out;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

// Writes the column header first, then each row. names.at throws when a row gives fewer names than
// the columns need, and value() throws if finish() fails.
std::string write_equipes(const std::vector<InputRow>& rows) {
    Writer w;
    EXPECT_TRUE(w.write_record(kEquipeColumns));
    for (const auto& r : rows)
        EXPECT_TRUE(write_equipe_record(w, r.numero, r.names.at(0), r.names.at(1)));
    return w.finish().value();
}

std::string write_individuel(const std::vector<InputRow>& rows) {
    Writer w;
    EXPECT_TRUE(w.write_record(kIndividuelColumns));
    for (const auto& r : rows) EXPECT_TRUE(write_individuel_record(w, r.numero, r.names.at(0)));
    return w.finish().value();
}

class WriteEquipesReference : public testing::TestWithParam<std::filesystem::path> {};
TEST_P(WriteEquipesReference, WritesExactBytes) {
    auto rows = RowsParser(read_file(GetParam())).parse();
    EXPECT_EQ(write_equipes(rows), expected_answer(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Csv, WriteEquipesReference,
                         testing::ValuesIn(reference_cases("csv-write-equipes")), case_name);

class WriteIndividuelReference : public testing::TestWithParam<std::filesystem::path> {};
TEST_P(WriteIndividuelReference, WritesExactBytes) {
    auto rows = RowsParser(read_file(GetParam())).parse();
    EXPECT_EQ(write_individuel(rows), expected_answer(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Csv, WriteIndividuelReference,
                         testing::ValuesIn(reference_cases("csv-write-individuel")), case_name);

// Makes sure no folder is empty, since an empty folder would leave its parameterized suite with no
// cases and nothing checked.
TEST(ReferenceSet, EveryFolderHasCases) {
    for (const char* folder :
         {"csv-equipes", "csv-individuel", "csv-write-equipes", "csv-write-individuel"})
        EXPECT_FALSE(reference_cases(folder).empty()) << folder;
}

// ---------------------------------------------------------------- edge cases

struct ReadCase {
    const char* what;
    std::string text;
    std::string answer;
};

class EquipesReadTest : public testing::TestWithParam<ReadCase> {};
TEST_P(EquipesReadTest, Reads) {
    EXPECT_EQ(read_equipes(GetParam().text), GetParam().answer) << GetParam().what;
}

// The inline cases show these rules: column names are matched case-sensitively, and extra columns
// are ignored. A duplicated or missing column is an error only once a data record is converted, so
// a header-only file reads as END. The first line is always the header, even when it holds
// participant data. A line of spaces is a one-field record and fails conversion. numero follows
// parse_i64, and names keep their spaces and quotes.
INSTANTIATE_TEST_SUITE_P(
    Rows, EquipesReadTest,
    testing::Values(
        ReadCase{"bom before header", "\xEF\xBB\xBFnumero,joueur1,joueur2\r\n1,A,B\r\n",
                 "ROW {\"numero\":1,\"joueur1\":\"A\",\"joueur2\":\"B\"}\nEND\n"},
        ReadCase{"empty file", "", "END\n"},
        ReadCase{"extra column ignored", "lot,numero,joueur1,joueur2\nX,3,A,B\n",
                 "ROW {\"numero\":3,\"joueur1\":\"A\",\"joueur2\":\"B\"}\nEND\n"},
        ReadCase{"capital N", "Numero,joueur1,joueur2\n1,A,B\n", "ERROR\n"},
        ReadCase{"column named twice", "numero,joueur1,joueur2,joueur1\n1,A,B,C\n", "ERROR\n"},
        ReadCase{"column named twice, header only", "numero,joueur1,joueur1\n", "END\n"},
        ReadCase{"missing column, header only", "numero,joueur1\n", "END\n"},
        ReadCase{"individual file", "numero,nom\n1,Alice\n", "ERROR\n"},
        ReadCase{"first line a participant, alone", "1,Alice,Bruno\n", "END\n"},
        ReadCase{"first line a participant, then more", "1,Alice,Bruno\n2,C,D\n", "ERROR\n"},
        ReadCase{"line of spaces", "numero,joueur1,joueur2\n1,A,B\n  \n",
                 "ROW {\"numero\":1,\"joueur1\":\"A\",\"joueur2\":\"B\"}\nERROR\n"},
        ReadCase{"numero 012", "numero,joueur1,joueur2\n012,A,B\n",
                 "ROW {\"numero\":12,\"joueur1\":\"A\",\"joueur2\":\"B\"}\nEND\n"},
        ReadCase{"numero 12.0", "numero,joueur1,joueur2\n12.0,A,B\n", "ERROR\n"},
        ReadCase{
            "numero i64 min", "numero,joueur1,joueur2\n-9223372036854775808,A,B\n",
            "ROW {\"numero\":-9223372036854775808,\"joueur1\":\"A\",\"joueur2\":\"B\"}\nEND\n"},
        ReadCase{"names kept with spaces and quotes", "numero,joueur1,joueur2\n1, A ,B\"\n",
                 "ROW {\"numero\":1,\"joueur1\":\" A \",\"joueur2\":\"B\\\"\"}\nEND\n"},
        ReadCase{"not utf-8", "numero,joueur1,joueur2\n1,Chlo\xE9,B\n",
                 "READ_ERROR: stream did not contain valid UTF-8\n"}));

// A duplicated column name is reported as DuplicateField, and the message names the column.
TEST(Rows, ErrorsSayWhatIsWrong) {
    const Record headers{"numero", "joueur1", "joueur1"};
    const Position pos{10, 2, 1};
    auto dup = csv_participant_equipe_from_record(headers, {"1", "a", "b"}, pos);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().kind, ErrorKind::Deserialize);
    EXPECT_EQ(dup.error().deserialize, DeserializeKind::DuplicateField);
    EXPECT_EQ(dup.error().diagnostic(),
              "record 1 (line 2, byte 10): two columns named \"joueur1\"");

    auto missing = csv_participant_individuel_from_record({"numero"}, {"1"}, pos);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().deserialize, DeserializeKind::MissingField);
    EXPECT_EQ(missing.error().diagnostic(), "record 1 (line 2, byte 10): no column \"nom\"");

    // The field index is the column's position in the record: numero is column 1 when nom comes
    // first.
    auto bad = csv_participant_individuel_from_record({"nom", "numero"}, {"a", "x"}, pos);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().field, 1u);
    EXPECT_EQ(bad.error().diagnostic(),
              "record 1 (line 2, byte 10), field 1: not a whole number (a character is "
              "not a digit)");
}

TEST(Rows, EmptyNamesAreEmptyTexts) {
    // An empty name field is read as empty text, not as an absent name. The position can be left
    // default here because the row converts without error.
    auto row = csv_participant_individuel_from_record({"numero", "nom"}, {"4", ""}, {});
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (CsvParticipantIndividuel{4, ""}));
}

// An absent name is written as an empty field, and a negative numero keeps its minus sign.
TEST(Rows, ExportWritesAbsentNamesEmptyAndNegativeNumbers) {
    Writer w;
    ASSERT_TRUE(w.write_record(kEquipeColumns));
    ASSERT_TRUE(write_equipe_record(w, 7, std::string("Alice"), std::nullopt));
    ASSERT_TRUE(write_equipe_record(w, -3, std::nullopt, std::nullopt));
    EXPECT_EQ(w.finish().value(), "numero,joueur1,joueur2\n7,Alice,\n-3,,\n");
}

}  // namespace
}  // namespace dv::csv
