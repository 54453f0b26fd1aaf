/*
 * Tests the minisign public key reader, the signature file reader and file verification against
 * fixture keys and signatures. Each malformed input is built by editing one part of a good
 * fixture, so exactly one rule is broken per case. Readers are expected to refuse with a fixed
 * French message prefix, and verification with a message fragment that names the failing check.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/test_util.hpp"
#include "updater/updater.hpp"

namespace dv::updater {
namespace {

using test::base64_encode;
using test::fixture;
using test::read_file;

// The identifier minisign writes in a public key's comment line.
std::string comment_key_id(const std::string& pub_file) {
    // The text after the last space of the first line. For example, "untrusted comment: minisign
    // public key X" gives "X". A line without a space comes back whole, since rfind's npos plus
    // one is 0.
    auto first = pub_file.substr(0, pub_file.find('\n'));
    return first.substr(first.rfind(' ') + 1);
}

// The key this build was configured with (DV_UPDATE_PUBKEY) reads, and names
// its own identifier in its comment line.
TEST(MinisignKey, ReadsTheProductKey) {
    EXPECT_EQ(product_public_key.size(), 152u);
    auto key = parse_public_key(product_public_key);
    ASSERT_TRUE(key) << key.error();
    // product_public_key holds the whole two-line key file in Base64, so decoding it yields the
    // comment line to compare against.
    auto file = base64_decode(product_public_key);
    ASSERT_TRUE(file);
    EXPECT_EQ(key_id_text(key->key_id), comment_key_id(std::string(file->begin(), file->end())));
}

TEST(MinisignKey, IdentifierMatchesTheToolsOwn) {
    for (const char* name : {"test-key-a.pub", "test-key-b.pub"}) {
        auto file = read_file(fixture(name));
        auto key = parse_public_key(base64_encode(file));
        ASSERT_TRUE(key) << name << ": " << key.error();
        EXPECT_EQ(key_id_text(key->key_id), comment_key_id(file)) << name;
    }
}

TEST(MinisignKey, RefusesMalformedKeys) {
    auto good = read_file(fixture("test-key-a.pub"));
    auto key_line = good.substr(good.find('\n') + 1);
    key_line.pop_back();  // its line feed
    auto raw = *base64_decode(key_line);
    // Replaces the first two bytes of the decoded key line, which the "other algorithm" case uses
    // as the algorithm tag, keeping the rest valid.
    auto with_tag = [&](char a, char b) {
        auto r = raw;
        r[0] = static_cast<std::uint8_t>(a);
        r[1] = static_cast<std::uint8_t>(b);
        return "untrusted comment: k\n" + base64_encode(std::string(r.begin(), r.end())) + "\n";
    };
    // Each case breaks a single thing: encoding, line count, the comment prefix, the key line's
    // length, or its tag.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not Base64", "pas du base64 !"},
        {"key line only", base64_encode(key_line + "\n")},
        {"no comment prefix", base64_encode("comment\n" + key_line + "\n")},
        {"short key line", base64_encode("untrusted comment: k\n" + key_line.substr(0, 40) + "\n")},
        {"other algorithm", base64_encode(with_tag('E', 'D'))},
        {"three lines", base64_encode(good + "extra\n")},
    };
    for (const auto& [what, encoded] : cases) {
        auto key = parse_public_key(encoded);
        ASSERT_FALSE(key) << what;
        EXPECT_TRUE(key.error().starts_with("Clé publique de mise à jour invalide")) << what;
    }
}

TEST(MinisignSignature, ReadsBothForms) {
    auto pre = parse_signature(read_file(fixture("installer.sh.minisig")));
    ASSERT_TRUE(pre) << pre.error();
    EXPECT_TRUE(pre->prehashed);
    EXPECT_EQ(pre->trusted_comment, "installer test, key a, prehashed");
    auto legacy = parse_signature(read_file(fixture("installer.sh.legacy.minisig")));
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_EQ(legacy->key_id, pre->key_id);
}

TEST(MinisignSignature, RefusesMalformedFiles) {
    auto good = read_file(fixture("installer.sh.minisig"));
    std::vector<std::string> lines;
    // Splits the fixture into its lines, which the case labels name as the untrusted comment, the
    // signature, the trusted comment and the global signature.
    for (std::size_t start = 0; start < good.size();) {
        auto end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](const std::vector<std::string>& l) {
        std::string s;
        for (const auto& x : l) s += x + "\n";
        return s;
    };
    auto replaced = [&](std::size_t i, std::string v) {
        auto l = lines;
        l[i] = std::move(v);
        return join(l);
    };
    auto sig_raw = *base64_decode(lines[1]);
    auto retagged = sig_raw;
    // Changes the second byte of the decoded signature line, so only its algorithm tag is unknown.
    retagged[1] = 'x';
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"three lines", join({lines[0], lines[1], lines[2]})},
        {"no untrusted comment", replaced(0, "comment")},
        {"no trusted comment", replaced(2, "comment: x")},
        {"signature not Base64", replaced(1, "@@@@")},
        {"signature too short", replaced(1, lines[1].substr(0, 96))},
        {"unknown algorithm",
         replaced(1, base64_encode(std::string(retagged.begin(), retagged.end())))},
        {"global signature too short", replaced(3, lines[3].substr(0, 84))},
    };
    for (const auto& [what, text] : cases) {
        auto sig = parse_signature(text);
        ASSERT_FALSE(sig) << what;
        EXPECT_TRUE(sig.error().starts_with("Signature de la mise à jour illisible")) << what;
    }
}

class MinisignVerify : public ::testing::Test {
  protected:
    // Fixture keys and signatures are dereferenced without a check; the reader tests above cover
    // their validity.
    void SetUp() override {
        key_a = *parse_public_key(base64_encode(read_file(fixture("test-key-a.pub"))));
        key_b = *parse_public_key(base64_encode(read_file(fixture("test-key-b.pub"))));
        installer = read_file(fixture("installer.sh"));
    }
    Signature signature(const char* name) { return *parse_signature(read_file(fixture(name))); }

    test::TempDir dir;
    PublicKey key_a, key_b;
    std::string installer;
};

TEST_F(MinisignVerify, AcceptsOnlyAnUntouchedFileAndSignature) {
    auto altered = installer + "\n";
    auto pre = signature("installer.sh.minisig");
    auto legacy = signature("installer.sh.legacy.minisig");
    auto flipped = pre;
    // Flipping the lowest bit of one signature byte must break the check even though the key id
    // still matches.
    flipped.signature[10] ^= 1;
    auto recommented = pre;
    recommented.trusted_comment = "installer test, key a, other";
    auto legacy_recommented = legacy;
    legacy_recommented.trusted_comment += " ";
    // Key b's bytes carried under key a's id get past the identifier comparison, so the refusal
    // has to come from the signature check itself.
    auto b_bytes_a_id = key_b;
    b_bytes_a_id.key_id = key_a.key_id;

    struct Case {
        const char* what;
        PublicKey key;
        Signature sig;
        std::string content;
        const char* error;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"pre-hashed", key_a, pre, installer, nullptr},
        {"legacy", key_a, legacy, installer, nullptr},
        {"pre-hashed, file altered", key_a, pre, altered, "ne correspond pas"},
        {"legacy, file altered", key_a, legacy, altered, "ne correspond pas"},
        {"signature altered", key_a, flipped, installer, "ne correspond pas"},
        {"trusted comment altered", key_a, recommented, installer, "commentaire de confiance"},
        {"legacy, trusted comment altered", key_a, legacy_recommented, installer,
         "commentaire de confiance"},
        {"signed by another key", key_a, signature("installer.sh.key-b.minisig"), installer,
         "autre clé"},
        {"other key bytes behind the same id", b_bytes_a_id, pre, installer, "ne correspond pas"},
        {"empty file", key_a, pre, "", "ne correspond pas"},
    };
    // Every case writes its content to the same path before verifying, so each verification sees
    // only that case's bytes.
    for (const auto& c : cases) {
        auto file = dir.path() / "installer";
        test::write_file(file, c.content);
        auto ok = verify_file(c.key, c.sig, file);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << ok.error();
        } else {
            ASSERT_FALSE(ok) << c.what;
            EXPECT_NE(ok.error().find(c.error), std::string::npos) << c.what << ": " << ok.error();
        }
    }
}

TEST_F(MinisignVerify, KeyMismatchNamesBothIdentifiers) {
    auto file = dir.path() / "installer";
    test::write_file(file, installer);
    auto ok = verify_file(key_a, signature("installer.sh.key-b.minisig"), file);
    ASSERT_FALSE(ok);
    // The key-mismatch message must contain both the expected and the found identifiers, in
    // key_id_text form.
    EXPECT_NE(ok.error().find(key_id_text(key_a.key_id)), std::string::npos);
    EXPECT_NE(ok.error().find(key_id_text(key_b.key_id)), std::string::npos);
}

TEST_F(MinisignVerify, MissingFileIsAnError) {
    auto ok = verify_file(key_a, signature("installer.sh.minisig"), dir.path() / "absent");
    ASSERT_FALSE(ok);
    // A missing file is reported with the read error, not with a signature mismatch.
    EXPECT_EQ(ok.error(), "Lecture du fichier téléchargé impossible");
}

}  // namespace
}  // namespace dv::updater
