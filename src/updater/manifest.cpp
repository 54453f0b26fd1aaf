/*
 * Turns the manifest's JSON text into a Manifest, checking each field's type in turn and stopping
 * at the first fault with a French message. The version must parse as a semantic version, and
 * notes and pub_date may be absent or null. The platforms object must exist, but only the entry
 * named by platform is read, and a missing entry leaves installer empty rather than failing.
 */
#include "updater/manifest.hpp"

#include "json/json.hpp"
#include "updater/semver.hpp"

namespace dv::updater {
namespace {

// Every parse error carries this same prefix, so callers always get one recognisable message form.
std::unexpected<std::string> invalid(const std::string& why) {
    return std::unexpected("Manifeste de mise à jour invalide : " + why);
}

// Absent and null both mean "none"; anything but a text is refused.
std::expected<std::optional<std::string>, std::string> optional_text(const json::Value& object,
                                                                     std::string_view key) {
    const json::Value* v = object.find(key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>{};
    if (!v->is_string()) return invalid("« " + std::string(key) + " » doit être un texte");
    return std::optional<std::string>{v->as_string()};
}

std::expected<std::string, std::string> required_text(const json::Value& object,
                                                      std::string_view key,
                                                      const std::string& where) {
    const json::Value* v = object.find(key);
    // An empty string is refused just like an absent one, so a present url or signature is never
    // blank.
    if (v == nullptr || !v->is_string() || v->as_string().empty())
        return invalid("« " + std::string(key) + " » manquant ou vide" + where);
    return v->as_string();
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view text,
                                                    std::string_view platform) {
    auto doc = json::parse(text);
    if (!doc) return invalid(doc.error().message);
    if (!doc->is_object()) return invalid("un objet JSON est attendu");

    Manifest m;
    auto version = required_text(*doc, "version", "");
    if (!version) return std::unexpected(version.error());
    // The text is parsed only to validate it; m.version keeps the original string, e.g.
    // "1.3.0-rc.1+b7" with its build part.
    if (!parse_semver(*version)) return invalid("version « " + *version + " » illisible");
    m.version = *version;

    auto notes = optional_text(*doc, "notes");
    if (!notes) return std::unexpected(notes.error());
    m.notes = *notes;
    auto date = optional_text(*doc, "pub_date");
    if (!date) return std::unexpected(date.error());
    m.pub_date = *date;

    const json::Value* platforms = doc->find("platforms");
    if (platforms == nullptr || !platforms->is_object())
        return invalid("« platforms » doit être un objet");
    // A missing platform key is not an error here; check reports it, and only when the offered
    // version is newer.
    if (const json::Value* entry = platforms->find(platform)) {
        std::string where = " pour " + std::string(platform);
        if (!entry->is_object()) return invalid("entrée" + where + " illisible");
        auto url = required_text(*entry, "url", where);
        if (!url) return std::unexpected(url.error());
        auto signature = required_text(*entry, "signature", where);
        if (!signature) return std::unexpected(signature.error());
        m.installer = Manifest::Installer{*url, *signature};
    }
    return m;
}

}  // namespace dv::updater
