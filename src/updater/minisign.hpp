// Verification of minisign signatures (Ed25519; the plain form signs the file,
// the pre-hashed form signs its BLAKE2b-512 digest).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dv::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED" rather than "Ed"
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Strict Base64 (standard alphabet, padded); nothing on any fault.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The key identifier as minisign prints it (hexadecimal, upper case).
std::string key_id_text(const KeyId& id);

// `encoded`: Base64 of a minisign public-key file.
std::expected<PublicKey, std::string> parse_public_key(std::string_view encoded);

// `text`: the content of a .minisig file (four lines).
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks the key identifier, the file's signature and the global signature.
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                             const std::filesystem::path& file);

}  // namespace dv::updater
