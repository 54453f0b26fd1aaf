/*
 * Parses minisign public keys and signature files, and checks a downloaded file against them with
 * OpenSSL's Ed25519. Both inputs are layered Base64: the key is Base64 of a two-line file whose
 * second line is itself Base64, and the signature text has four lines, two of them Base64.
 * verify_file takes both parsed values. It compares key identifiers first, then checks the file
 * signature over either the raw bytes or their BLAKE2b-512 digest, then the global signature.
 */
#include "updater/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace dv::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// Only this prefix includes the space, because its length is cut off to get the comment text that
// the global signature covers.
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Maps one character of the standard Base64 alphabet to its 6-bit value, e.g. 'a' to 26 and '/' to
// 63; anything else, '=' included, gives -1.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Splits on '\n', tolerating a final line feed and "\r\n" line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    // "a\r\nb\n" gives "a" and "b", because a final line feed adds no empty line. "a\n\nb" keeps
    // its empty middle line, so the callers' line counts stay strict.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto pos = text.find('\n');
        auto line = text.substr(0, pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (pos == std::string_view::npos) break;
        text.remove_prefix(pos + 1);
    }
    return lines;
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// Ed25519 takes no separate digest, so OpenSSL needs the one-shot EVP_DigestVerify with a null
// digest at init. The length is fixed at 64 because both callers pass 64-byte arrays. Any setup
// failure counts as a bad signature.
bool ed25519_verify(const PublicKey& key, const std::uint8_t* sig, const std::uint8_t* msg,
                    std::size_t len) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

std::expected<std::vector<std::uint8_t>, std::string> blake2b_of(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
        return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    // The file is hashed in 64 KiB chunks, so it never sits whole in memory. The last short read
    // at end of file still reports its gcount bytes, and they are hashed before the loop stops.
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    }
    // End of file also sets failbit, so only badbit marks a real read error here.
    if (in.bad()) return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    std::vector<std::uint8_t> digest(64);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != 64)
        return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    return digest;
}

std::expected<std::vector<std::uint8_t>, std::string> whole_file(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected(std::string("Lecture du fichier téléchargé impossible"));
    return data;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Padded Base64 always comes in groups of four, so any other length is refused; empty text
    // decodes to an empty vector.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + j];
            // '=' is accepted only in the third or fourth place of the last group, so "TWE="
            // decodes but "T=WE" or a padded middle group fails.
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[j] = base64_value(c);
            if (v[j] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits. For "TWE=" the values 19, 22, 4 and 0 give 0x4D6100, and
        // with one pad only the bytes 0x4D and 0x61 are kept.
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

std::string key_id_text(const KeyId& id) {
    // minisign prints the identifier as a little-endian 64-bit number.
    std::string out;
    char hex[3];
    // Bytes are printed from last to first, so the identifier bytes 01 02 … 08 show as
    // "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(hex, sizeof hex, "%02X", *it);
        out += hex;
    }
    return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view encoded) {
    const std::string bad = "Clé publique de mise à jour invalide";
    auto file = base64_decode(encoded);
    if (!file) return std::unexpected(bad + " (Base64 illisible)");
    auto lines =
        lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
        return std::unexpected(bad + " (format minisign attendu)");
    auto raw = base64_decode(lines[1]);
    // A valid key is 42 bytes: the tag "Ed", an 8-byte key identifier and the 32-byte Ed25519 key,
    // which are copied out below at those offsets.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected(bad + " (clé Ed25519 attendue)");
    PublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    const std::string bad = "Signature de la mise à jour illisible";
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix))
        return std::unexpected(bad + " (format minisign attendu)");
    auto raw = base64_decode(lines[1]);
    // The 74 bytes are a two-byte algorithm tag, the 8-byte key identifier and the 64-byte
    // signature.
    if (!raw || raw->size() != 74) return std::unexpected(bad);
    Signature sig;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
        sig.prehashed = false;
    else if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
        sig.prehashed = true;
    else
        return std::unexpected(bad + " (algorithme inconnu)");
    std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
    std::copy_n(raw->begin() + 10, 64, sig.signature.begin());
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return std::unexpected(bad);
    std::copy_n(global->begin(), 64, sig.global_signature.begin());
    return sig;
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                             const std::filesystem::path& file) {
    if (sig.key_id != key.key_id)
        return std::unexpected("La mise à jour est signée par une autre clé (" +
                               key_id_text(sig.key_id) + " au lieu de " + key_id_text(key.key_id) +
                               ")");
    auto message = sig.prehashed ? blake2b_of(file) : whole_file(file);
    if (!message) return std::unexpected(message.error());
    if (!ed25519_verify(key, sig.signature.data(), message->data(), message->size()))
        return std::unexpected(std::string(
            "Signature de la mise à jour invalide : le fichier téléchargé ne correspond pas"));
    // The global message is the 64 signature bytes followed by the trusted comment. An altered
    // comment, or a signature taken over from another file, therefore fails here.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (!ed25519_verify(key, sig.global_signature.data(), global.data(), global.size()))
        return std::unexpected(
            std::string("Signature de la mise à jour invalide : commentaire de confiance altéré"));
    return {};
}

}  // namespace dv::updater
