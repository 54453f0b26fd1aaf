// The tournament archive records: the reference reading cases, the two
// encodings, the signature and the side translations.

#include "services/import_export_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "json/json.hpp"
#include "services/archive_samples.hpp"
#include "services/file_io.hpp"
#include "support/value_of.hpp"

namespace dv {
namespace {

using dv::test::value_of;

using namespace archive_samples;
namespace fs = std::filesystem;

// What the reader and the encoders give for one archive text, in the layout of
// the reference answers.
std::string describe(std::string_view bytes, std::string_view hmac_key) {
    // Bytes that are not UTF-8 never reach the JSON reader. They give a fixed read error, so a
    // reference answer for such a case holds no parser message.
    if (!json::is_valid_utf8(bytes)) return "READ_ERROR: " + std::string(kNotUtf8Message) + "\n";
    // Only an archive that reads gives the three texts; a reading failure ends the answer at its
    // message.
    auto archive = concours_export_from_json(bytes);
    if (!archive) return "JSON_ERROR: " + archive.error().message + "\n";
    // The HMAC is computed over exactly this compact text with the given key. One reference answer
    // therefore pins the compact encoding, the signature and the pretty encoding together.
    std::string compact = concours_export_to_json(*archive);
    return "OK\nCOMPACT: " + compact + "\nHMAC: " + hmac_sha256_hex(hmac_key, compact) +
           "\nPRETTY:\n" + concours_export_to_pretty_json(*archive) + "\n";
}

// One instance per reference case file found under "archive", each named by test::case_name.
class ArchiveReference : public ::testing::TestWithParam<fs::path> {};

TEST_P(ArchiveReference, ReaderAndEncodingsGiveTheReferenceAnswer) {
    // Every case is signed with the same key, read from the reference folder's HMAC_KEY.txt.
    const std::string key = test::read_file(test::reference_path("HMAC_KEY.txt"));
    std::string expected = test::expected_answer(GetParam());
    std::string got = describe(test::read_file(GetParam()), key);
    // For an expected JSON error, both texts pass through without_point_zero before they are
    // compared, so error answers are matched in that form rather than byte for byte.
    if (expected.starts_with("JSON_ERROR")) {
        EXPECT_EQ(without_point_zero(got), without_point_zero(expected));
    } else {
        EXPECT_EQ(got, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveReference,
                         ::testing::ValuesIn(test::reference_cases("archive")), test::case_name);

// ---- encodings and signature ---------------------------------------------------

TEST(ArchiveEncoding, CompactTableAndPrettyIndentation) {
    // Both scores are absent. Fields come out in declaration order, and each absent optional is
    // written as null rather than left out.
    ExportTable t{2, {3}, {8}, std::nullopt, std::nullopt, "pending"};
    EXPECT_EQ(
        json::to_compact(json::to_value(t)),
        R"({"numero":2,"equipe_a":[3],"equipe_b":[8],"score_a":null,"score_b":null,"etat":"pending"})");

    ConcoursExport a = sample_archive();
    // One round holding one table, with score_a absent and score_b set to -30, to check nesting
    // depth and negative numbers.
    a.parties = {{1, "active", {{1, {1, 2}, {5}, std::nullopt, -30, "waiting"}}}};
    std::string pretty = concours_export_to_pretty_json(a);
    // Two spaces per level: table keys sit at depth five (10 spaces) and the elements of equipe_a
    // at depth six (12 spaces), each on its own line.
    EXPECT_NE(
        pretty.find("\n          \"numero\": 1,\n          \"equipe_a\": [\n            1,\n"),
        std::string::npos);
    EXPECT_NE(pretty.find("\"score_b\": -30"), std::string::npos);
    // The pretty text ends at its closing brace with no trailing newline, and uses bare LF line
    // ends.
    EXPECT_EQ(pretty.back(), '}');
    EXPECT_EQ(pretty.find('\r'), std::string::npos);
    // Non-ASCII text is written as is. In the title only the quote and the tab are escaped, while
    // é and the card symbol stay raw.
    EXPECT_NE(pretty.find("Salle des fêtes"), std::string::npos);
    EXPECT_NE(pretty.find(R"(Concours \"d'été\"\t🂡)"), std::string::npos);

    a.participants.clear();
    a.parties.clear();
    // Empty arrays stay in the compact text as [] rather than being dropped.
    EXPECT_NE(concours_export_to_json(a).find(R"("participants":[],"parties":[])"),
              std::string::npos);
    // In the pretty text an empty array stays on one line, and parties, the last key, closes the
    // object directly.
    EXPECT_NE(
        concours_export_to_pretty_json(a).find("  \"participants\": [],\n  \"parties\": []\n}"),
        std::string::npos);
}

TEST(ArchiveSignature, HmacIsLowercaseHexOfSha256) {
    // RFC 4231, test case 2.
    EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// What is signed: the compact text with the signature left empty, whatever the
// signature held.
TEST(ArchiveSignature, IsTheHmacOfTheCompactTextWithoutItsSignature) {
    // An old signature is set on purpose: the signed text must be the one with the signature
    // emptied, whatever it held before.
    ConcoursExport a = sample_archive();
    a.meta.signature = "ancienne signature";
    ConcoursExport blank = a;
    blank.meta.signature.clear();
    EXPECT_EQ(archive_signature(a, "Jefe"),
              hmac_sha256_hex("Jefe", concours_export_to_json(blank)));
    EXPECT_EQ(archive_signature(a), archive_signature(blank));
    // 64 hex characters, two per byte of a SHA-256 digest.
    EXPECT_EQ(archive_signature(a).size(), 64u);
    // With no key given, the signature differs from the one under "Jefe", so the one-argument form
    // signs with another key.
    EXPECT_NE(archive_signature(a), archive_signature(a, "Jefe"));
}

TEST(ArchiveSignature, VerifiesValuesNotBytes) {
    ConcoursExport a = signed_copy(sample_archive());
    ASSERT_TRUE(verify_archive(a).has_value());

    // Re-indented, keys reordered, an extra key, optional keys left out: same values.
    json::Value v = json::to_value(a);
    // The value tree is edited instead of the text. It gets an unknown meta key, and the second
    // participant gets its keys in reverse order with null members left out.
    json::Value& meta = *v.find("meta");
    meta.set("commentaire", "ajouté à la main");
    json::Value& first = v.find("participants")->as_array()[1];
    json::Object reordered;
    for (auto it = first.as_object().rbegin(); it != first.as_object().rend(); ++it)
        if (!it->second.is_null()) reordered.push_back(*it);
    first = json::Value(std::move(reordered));
    auto back = concours_export_from_json(json::to_compact(v));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // Verification re-encodes the decoded values, so these changes to layout and order leave the
    // signature valid.
    EXPECT_TRUE(verify_archive(*back).has_value());

    // Each change below must be refused as InvalidFormat, not with any other error.
    auto refused = [](ConcoursExport x) {
        return verify_archive(x).error().is<AppError::InvalidFormat>();
    };
    ConcoursExport changed = a;
    changed.parties[0].tables[0].score_a = 601;
    EXPECT_TRUE(refused(changed));
    changed = a;
    changed.participants[0].lot = "Jambon!";
    EXPECT_TRUE(refused(changed));
    changed = a;
    // Swapping two participants is refused: array order is part of the signed text.
    std::swap(changed.participants[0], changed.participants[1]);
    EXPECT_TRUE(refused(changed));
    changed = a;
    // Upper-case hex is refused, so the signature is compared exactly against the lower-case form.
    std::transform(changed.meta.signature.begin(), changed.meta.signature.end(),
                   changed.meta.signature.begin(), ::toupper);
    EXPECT_TRUE(refused(changed));
    changed = a;
    changed.meta.signature.clear();
    EXPECT_TRUE(refused(changed));
    changed = a;
    changed.meta.signature += " ";
    EXPECT_TRUE(refused(changed));
    // The format value is changed and the archive re-signed. It is still refused, so a valid
    // signature does not make an unexpected format acceptable.
    changed = signed_copy(a);
    changed.meta.format = "Donnevale-export";
    EXPECT_TRUE(refused(signed_copy(changed)));
}

// An archive far larger than the pieces its signature is computed in, with texts
// that each span several pieces and need escapes: the signature is still the one of
// its whole compact text, and a change deep inside it is still seen.
TEST(ArchiveSignature, LargeArchiveIsSignedOverItsWholeCompactText) {
    ConcoursExport a = sample_archive();
    // A rule text of 270003 characters, with a quote, a newline and é between the two runs, so
    // escapes fall inside a long string.
    a.concours.reglement = std::string(200000, 'r') + "\"\n\u00e9" + std::string(70000, 's');
    // Participants numbered 10 to 2999, 2990 of them, with a lot only where the number is a
    // multiple of 7.
    for (std::int64_t n = 10; n < 3000; ++n)
        a.participants.push_back({.numero = n,
                                  .nom = "Joueur " + std::to_string(n),
                                  .joueur1 = std::nullopt,
                                  .joueur2 = std::nullopt,
                                  .lot = n % 7 ? std::nullopt : std::optional<std::string>("Lot")});
    a.participants.back().nom = std::string(150000, 'n');
    ConcoursExport blank = a;
    blank.meta.signature.clear();
    const std::string whole = concours_export_to_json(blank);
    // The whole compact text passes 500000 bytes, which makes the size the test relies on certain.
    ASSERT_GT(whole.size(), 500000u);
    EXPECT_EQ(archive_signature(a, "Jefe"), hmac_sha256_hex("Jefe", whole));
    a = signed_copy(a);
    EXPECT_TRUE(verify_archive(a).has_value());

    // Each change touches a different spot deep inside the text: a rule character, a middle
    // participant, the long last name and the last round.
    for (auto change : std::vector<void (*)(ConcoursExport&)>{
             [](ConcoursExport& x) { (*x.concours.reglement)[150000] = 'R'; },
             [](ConcoursExport& x) { x.participants[1500].numero += 1; },
             [](ConcoursExport& x) { x.participants.back().nom->push_back('n'); },
             [](ConcoursExport& x) { x.parties.back().etat += "!"; },
         }) {
        ConcoursExport changed = a;
        change(changed);
        EXPECT_FALSE(verify_archive(changed).has_value());
    }
}

TEST(ArchiveSides, NumbersFromIdsAndBack) {
    std::map<std::int64_t, std::int64_t> numero_by_id{{10, 1}, {11, 2}, {12, 7}};
    // Spaces, tabs and newlines around the ids are accepted. Order and repeats are kept, so id 12
    // twice gives numero 7 twice.
    EXPECT_EQ(value_of(equipe_numeros_from_ids(" [ 12 ,\t10 ,12 ]\n", numero_by_id)),
              (std::vector<std::int64_t>{7, 1, 7}));
    EXPECT_TRUE(equipe_numeros_from_ids("[]", numero_by_id)->empty());
    // Malformed text gives a Json error: no brackets, empty input, a decimal, trailing text, an
    // object, or a string id.
    for (std::string_view bad : {"10,11", "", "[10.0]", "[10]x", "{}", "[\"10\"]"})
        EXPECT_TRUE(equipe_numeros_from_ids(bad, numero_by_id).error().is<AppError::Json>()) << bad;
    // Well-formed text naming an id missing from the map (13) is a format error instead.
    EXPECT_TRUE(
        equipe_numeros_from_ids("[10,13]", numero_by_id).error().is<AppError::InvalidFormat>());

    std::map<std::int64_t, std::int64_t> id_by_numero{{1, 10}, {7, 12}};
    EXPECT_EQ(value_of(equipe_ids_from_numeros({7, 1, 7}, id_by_numero)),
              (std::vector<std::int64_t>{12, 10, 12}));
    EXPECT_TRUE(equipe_ids_from_numeros({}, id_by_numero)->empty());
    // Numero 2 has no id in the map, so the whole list is refused.
    EXPECT_TRUE(
        equipe_ids_from_numeros({1, 2}, id_by_numero).error().is<AppError::InvalidFormat>());
}

}  // namespace
}  // namespace dv
