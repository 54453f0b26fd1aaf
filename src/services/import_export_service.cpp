/*
 * Turns a whole tournament into a signed archive and back. Export reads the tournament, its
 * participants, rounds and tables on one deferred transaction, swaps each table side's participant
 * ids for participant numbers, fills the meta record and signs the compact text with the signature
 * left empty. Import first checks the format marker and the signature, and only then inserts
 * tournament, participants, rounds and tables on one immediate transaction, mapping numbers back
 * to the new participant ids. The signer feeds the text to HMAC-SHA256 in pieces of about 64 KiB
 * instead of building it whole. Import failures go to the error output, each failing step's line
 * before the overall one.
 */
#include "services/import_export_service.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "models/fields.hpp"
#include "models/records.hpp"
#include "services/concours_service.hpp"
#include "services/participants_service.hpp"
#include "services/parties_service.hpp"
#include "services/rfc3339.hpp"
#include "services/tables_service.hpp"
#include "services/with_connection.hpp"

#ifndef DV_ARCHIVE_KEY
#error "DV_ARCHIVE_KEY must be set by the build"
#endif

namespace dv {

// The signer does not call this: it writes the same compact form itself, using the json compact
// writers for keys and leaf values.
std::string concours_export_to_json(const ConcoursExport& archive) {
    return json::to_compact_text(archive);
}

std::string concours_export_to_pretty_json(const ConcoursExport& archive) {
    return json::to_pretty_text(archive);
}

std::expected<ConcoursExport, json::ParseError> concours_export_from_json(std::string_view text) {
    return json::from_json<ConcoursExport>(text);
}

namespace {

// HMAC-SHA256 over bytes given in pieces.
class Hmac {
  public:
    // The algorithm is fetched from the default library context and given the key and the SHA256
    // digest. Any failure aborts, so add() and hex() never see a null context. A size of 0 for the
    // digest parameter lets the library take the string's own length.
    explicit Hmac(std::string_view key) {
        mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        ctx_ = mac_ ? EVP_MAC_CTX_new(mac_) : nullptr;
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        if (!ctx_ || EVP_MAC_init(ctx_, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size(), params) != 1)
            std::abort();  // every build of the library has HMAC-SHA256
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;
    ~Hmac() {
        EVP_MAC_CTX_free(ctx_);
        EVP_MAC_free(mac_);
    }
    void add(std::string_view bytes) {
        if (EVP_MAC_update(ctx_, reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size()) != 1)
            std::abort();
    }
    // 64 lowercase hexadecimal characters.
    std::string hex() {
        // Finalises the context, so each Hmac gives one hex(). SHA-256 yields 32 bytes, well
        // within EVP_MAX_MD_SIZE, hence 64 characters: the byte 0xa7 becomes "a7", high nibble
        // first.
        unsigned char mac[EVP_MAX_MD_SIZE];
        std::size_t len = 0;
        if (EVP_MAC_final(ctx_, mac, &len, sizeof mac) != 1) std::abort();
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        out.reserve(2 * len);
        for (std::size_t i = 0; i < len; ++i) {
            out.push_back(digits[mac[i] >> 4]);
            out.push_back(digits[mac[i] & 0x0f]);
        }
        return out;
    }

  private:
    EVP_MAC* mac_ = nullptr;
    EVP_MAC_CTX* ctx_ = nullptr;
};

}  // namespace

// A fresh context for each call, so no state is shared between signatures.
std::string hmac_sha256_hex(std::string_view key, std::string_view bytes) {
    Hmac mac(key);
    mac.add(bytes);
    return mac.hex();
}

namespace {

// Lets value() tell a std::vector, written as a JSON list, from a leaf value.
template <class T>
inline constexpr bool is_list = false;
template <class U>
inline constexpr bool is_list<std::vector<U>> = true;

// The compact text of an archive, fed to the signature as it is written, a few
// kilobytes at a time, and with the signature left empty. A long text is held
// once, beside the archive, and never grows by copying.
class ArchiveSigner {
  public:
    // A private copy of the meta with its signature emptied, so the signed text reads
    // "signature":"" whatever the archive carries; the archive itself stays untouched.
    ArchiveSigner(const ConcoursExport& archive, std::string_view key)
        : meta_(archive.meta), mac_(key) {
        meta_.signature.clear();
    }

    // Walks the archive, then hands over what is left in the buffer, which may be empty. One call
    // per signer, since hex() finalises the MAC.
    std::string sign(const ConcoursExport& archive) {
        value(archive);
        mac_.add(piece_);
        return mac_.hex();
    }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;

    template <class T>
    void value(const T& v) {
        // Members are written in the order of the record's field table, so reordering a
        // record_fields list changes every signature.
        if constexpr (HasFieldTable<T>) {
            piece_ += '{';
            bool first = true;
            std::apply([&](const auto&... d) { (member(first, d, v), ...); }, fields_of<T>.defs);
            piece_ += '}';
        } else if constexpr (is_list<T>) {
            piece_ += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) piece_ += ',';
                value(v[i]);
            }
            piece_ += ']';
        } else {
            // Only after a leaf is the buffer handed to the MAC, once it holds at least kPiece
            // bytes; a piece can therefore exceed 64 KiB by one leaf. Braces, brackets and commas
            // wait in the buffer for the next leaf or the final add.
            json::append_compact_text(piece_, v);
            if (piece_.size() >= kPiece) {
                mac_.add(piece_);
                piece_.clear();
            }
        }
    }

    template <class Def, class T>
    void member(bool& first, const Def& d, const T& record) {
        if (!first) piece_ += ',';
        first = false;
        json::append_compact_string(piece_, d.name);
        piece_ += ':';
        // The archive's own meta is swapped for the copy with the blank signature.
        if constexpr (std::is_same_v<typename Def::Type, ExportMeta>)
            value(meta_);
        else
            value(record.*(d.member));
    }

    ExportMeta meta_;
    Hmac mac_;
    std::string piece_;
};

}  // namespace

std::string archive_signature(const ConcoursExport& archive, std::string_view key) {
    return ArchiveSigner(archive, key).sign(archive);
}

std::string archive_signature(const ConcoursExport& archive) {
    return archive_signature(archive, DV_ARCHIVE_KEY);
}

// Format first, then the signature recomputed with this build's key and compared as exact text, so
// an uppercase hexadecimal signature fails. Both failures give the same InvalidFormat, so the
// caller cannot tell them apart.
Result<void> verify_archive(const ConcoursExport& archive) {
    if (archive.meta.format != kArchiveFormat) return std::unexpected(AppError::invalid_format());
    if (archive_signature(archive) != archive.meta.signature)
        return std::unexpected(AppError::invalid_format());
    return {};
}

namespace {

// Each id of a side replaced by its number. `find(id)` gives a pointer to the
// number, or null for an id that is not a participant.
template <class Find>
Result<std::vector<std::int64_t>> numeros_from_ids(std::string_view equipe_ids, const Find& find) {
    // The parsed ids are overwritten in place with their numbers. Example: ids 12 and 15, whose
    // participants have numbers 1 and 2, give {1, 2}; an id with no participant fails the whole
    // side with InvalidFormat.
    std::vector<std::int64_t> out;
    if (auto read = parse_equipe_ids(equipe_ids, out); !read)
        return std::unexpected(AppError(std::move(read.error())));
    for (std::int64_t& id : out) {
        const std::int64_t* numero = find(id);
        if (!numero) return std::unexpected(AppError::invalid_format());
        id = *numero;
    }
    return out;
}

}  // namespace

Result<std::vector<std::int64_t>> equipe_numeros_from_ids(
    std::string_view equipe_ids, const std::map<std::int64_t, std::int64_t>& numero_by_id) {
    // A null pointer stands for an id absent from the map.
    return numeros_from_ids(equipe_ids, [&](std::int64_t id) -> const std::int64_t* {
        auto it = numero_by_id.find(id);
        return it == numero_by_id.end() ? nullptr : &it->second;
    });
}

// Order is kept, so a side's list lines up with its archive list. A number missing from the map,
// such as 7 in a tournament with six participants, fails with InvalidFormat.
Result<std::vector<std::int64_t>> equipe_ids_from_numeros(
    const std::vector<std::int64_t>& numeros,
    const std::map<std::int64_t, std::int64_t>& id_by_numero) {
    std::vector<std::int64_t> ids;
    ids.reserve(numeros.size());
    for (std::int64_t numero : numeros) {
        auto it = id_by_numero.find(numero);
        if (it == id_by_numero.end()) return std::unexpected(AppError::invalid_format());
        ids.push_back(it->second);
    }
    return ids;
}

namespace {

Result<ConcoursExport> read_archive(db::Connection& conn, std::int64_t concours_id) {
    auto concours = get_concours_by_id(conn, concours_id);
    if (!concours) return std::unexpected(concours.error());
    auto participants = get_participants_by_concours(conn, concours_id);
    if (!participants) return std::unexpected(participants.error());

    ConcoursExport archive;
    std::unordered_map<std::int64_t, std::int64_t> numero_by_id;
    numero_by_id.reserve(participants->size());
    // Filled before the participant records are moved into the archive below.
    for (const Participant& p : *participants) numero_by_id.emplace(p.id, p.numero);
    auto find_numero = [&](std::int64_t id) -> const std::int64_t* {
        auto it = numero_by_id.find(id);
        return it == numero_by_id.end() ? nullptr : &it->second;
    };
    archive.participants.reserve(participants->size());
    for (Participant& p : *participants)
        archive.participants.push_back(copy_by_name<ExportParticipant>(std::move(p)));

    auto parties = get_parties_by_concours(conn, concours_id);
    if (!parties) return std::unexpected(parties.error());
    archive.parties.reserve(parties->size());
    for (Partie& partie : *parties) {
        // One query per round; a failure in any round fails the whole export.
        auto tables = get_tables_by_partie(conn, partie.id);
        if (!tables) return std::unexpected(tables.error());
        ExportPartie out{.numero = partie.numero, .etat = std::move(partie.etat), .tables = {}};
        out.tables.reserve(tables->size());
        for (Table& t : *tables) {
            auto a = numeros_from_ids(t.equipe_a, find_numero);
            if (!a) return std::unexpected(a.error());
            auto b = numeros_from_ids(t.equipe_b, find_numero);
            if (!b) return std::unexpected(b.error());
            out.tables.push_back({.numero = t.numero,
                                  .equipe_a = std::move(*a),
                                  .equipe_b = std::move(*b),
                                  .score_a = t.score_a,
                                  .score_b = t.score_b,
                                  .etat = std::move(t.etat)});
        }
        archive.parties.push_back(std::move(out));
    }

    // The meta is set with an empty signature and the tournament copied before signing, as the
    // signature covers both.
    archive.meta = {.format = std::string(kArchiveFormat),
                    .version = "1.0",
                    .schema_version = 1u,
                    .exported_at = rfc3339_utc_now(),
                    .logiciel = "Donnevale",
                    .signature = ""};
    archive.concours = copy_by_name<ExportConcours>(std::move(*concours));
    archive.meta.signature = archive_signature(archive);
    return archive;
}

}  // namespace

Result<ConcoursExport> export_concours_archive(const db::DbPool& pool, std::int64_t concours_id) {
    // One read transaction: a score saved during the export is either wholly in the
    // archive or not at all.
    return with_transaction(pool, db::TxMode::Deferred,
                            [&](db::Connection& conn) { return read_archive(conn, concours_id); });
}

namespace {

// One line to the error output, written whole so concurrent lines do not mix.
void report_line(std::string_view prefix, const AppError& error) {
    // The whole line is built first and written with one fwrite, then flushed at once.
    std::string line(prefix);
    line += app_error_diagnostic(error);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The failing storage step writes its own line before the import's own.
template <class T>
Result<T> step(Result<T> r, std::string_view prefix) {
    // The result passes through unchanged; only a failure leaves a trace.
    if (!r) report_line(prefix, r.error());
    return r;
}

// The tournament's texts are moved to the insert: a long rules text is not held twice.
Result<std::int64_t> store_archive(db::Connection& conn, ConcoursExport& archive) {
    // Read before the record is moved: the insert takes the lock flag apart from the
    // ConcoursInsert fields.
    const std::int64_t bloquees = archive.concours.inscriptions_bloquees;
    auto concours_id = step(
        insert_concours(conn, copy_by_name<ConcoursInsert>(std::move(archive.concours)), bloquees),
        "IMPORT: insert concours failed: ");
    if (!concours_id) return concours_id;

    for (const ExportParticipant& p : archive.participants) {
        const ParticipantInsert values{.numero = p.numero,
                                       .nom = p.nom,
                                       .joueur1 = p.joueur1,
                                       .joueur2 = p.joueur2,
                                       .lot = p.lot};
        auto r = step(insert_participant(conn, values, *concours_id),
                      "IMPORT: insert participant failed: ");
        if (!r) return std::unexpected(r.error());
    }

    auto numeros = step(get_participant_numeros_by_concours(conn, *concours_id),
                        "IMPORT: get participants failed: ");
    if (!numeros) return std::unexpected(numeros.error());
    std::map<std::int64_t, std::int64_t> id_by_numero;
    // Built from the rows just stored, so the numbers map to this tournament's new ids; a repeated
    // number keeps the last id read.
    for (const ParticipantNumero& pn : *numeros) id_by_numero[pn.numero] = pn.id;

    for (const ExportPartie& partie : archive.parties) {
        auto partie_id = step(insert_partie(conn, *concours_id, partie.numero, partie.etat),
                              "IMPORT: insert partie failed: ");
        if (!partie_id) return partie_id;
        for (const ExportTable& t : partie.tables) {
            // A number unknown among the stored participants fails the import with InvalidFormat
            // and no step line, only the final IMPORT FAILED line.
            auto a = equipe_ids_from_numeros(t.equipe_a, id_by_numero);
            if (!a) return std::unexpected(a.error());
            auto b = equipe_ids_from_numeros(t.equipe_b, id_by_numero);
            if (!b) return std::unexpected(b.error());
            auto r = step(insert_table_with_scores(conn, *concours_id, *partie_id, t.numero, *a, *b,
                                                   t.score_a, t.score_b, t.etat),
                          "IMPORT: insert table failed: ");
            if (!r) return std::unexpected(r.error());
        }
    }

    return *concours_id;
}

}  // namespace

Result<std::int64_t> import_concours_archive(const db::DbPool& pool, ConcoursExport archive) {
    // Every branch below assigns this; the starting error is never returned as it stands.
    // Verification runs before any connection is taken, and any failure, verification's included,
    // is reported once with the IMPORT FAILED prefix.
    Result<std::int64_t> id = std::unexpected(AppError::invalid_format());
    if (auto verified = verify_archive(archive); !verified)
        id = std::unexpected(verified.error());
    else
        id = with_transaction(pool, db::TxMode::Immediate,
                              [&](db::Connection& conn) { return store_archive(conn, archive); });
    if (!id) report_line("IMPORT FAILED: ", id.error());
    return id;
}

}  // namespace dv
