// The updater's settings as the application configuration holds them, and
// the offered update as a page receives it.
#include "json/json.hpp"
#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace dv::updater {

// Only endpoints and pubkey come from the settings; the other Config fields keep their build
// defaults. The address and key are parsed only to refuse bad values early, and config keeps their
// original text.
std::expected<Config, std::string> config_from_settings(std::string_view settings_json) {
    const std::string bad = "Réglages du programme de mise à jour invalides : ";
    auto doc = json::parse(settings_json);
    if (!doc) return std::unexpected(bad + doc.error().message);
    const json::Value* endpoints = doc->find("endpoints");
    // An empty list, a list of two addresses or a non-text element is refused.
    if (endpoints == nullptr || !endpoints->is_array() || endpoints->as_array().size() != 1 ||
        !endpoints->as_array()[0].is_string())
        return std::unexpected(bad + "« endpoints » doit contenir une seule adresse");
    const json::Value* pubkey = doc->find("pubkey");
    if (pubkey == nullptr || !pubkey->is_string())
        return std::unexpected(bad + "« pubkey » manquant");

    Config config;
    config.endpoint = endpoints->as_array()[0].as_string();
    config.pubkey = pubkey->as_string();
    if (auto ok = require_https(config.endpoint); !ok) return std::unexpected(bad + ok.error());
    if (auto key = parse_public_key(config.pubkey); !key) return std::unexpected(bad + key.error());
    return config;
}

// Each value comes straight from update; url and signature are left out of what the page receives.
std::string to_json_text(const Update& update) {
    json::Value v = json::Value::object();
    v.set("version", update.version);
    v.set("currentVersion", update.current_version);
    v.set("date", update.date);
    v.set("body", update.notes);
    return json::to_compact(v);
}

}  // namespace dv::updater
