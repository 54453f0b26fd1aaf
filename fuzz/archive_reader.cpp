// The archive reader on any bytes: it refuses what it cannot read, and an archive it
// reads comes back the same through both encodings. A table side that reads is
// written back as a text that reads the same ids; one that does not leaves no id. A
// value skipped (that of an unknown key) is refused as the same value read whole.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "models/records.hpp"
#include "services/import_export_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto archive = dv::concours_export_from_json(text)) {
        auto compact = dv::concours_export_from_json(dv::concours_export_to_json(*archive));
        auto pretty = dv::concours_export_from_json(dv::concours_export_to_pretty_json(*archive));
        FUZZ_CHECK(compact && *compact == *archive);
        FUZZ_CHECK(pretty && *pretty == *archive);
        (void)dv::verify_archive(*archive);
    }

    std::vector<std::int64_t> ids;
    if (dv::parse_equipe_ids(text, ids)) {
        std::vector<std::int64_t> again;
        FUZZ_CHECK(dv::parse_equipe_ids(dv::equipe_ids_to_text(ids), again) && again == ids);
    } else {
        FUZZ_CHECK(ids.empty());
    }

    // Alike, with the same words and place, but for what only matters to a value
    // that is kept: its depth, the range of its numbers, and whether its strings
    // make Unicode text (a skipped string's escapes are only checked for form).
    dv::json::Reader skipping(text);
    const bool skipped = skipping.skip_value() && skipping.end();
    auto kept = dv::json::parse(text);
    constexpr std::array<std::string_view, 5> kept_only{
        "recursion limit exceeded", "number out of range", "invalid unicode code point",
        "lone leading surrogate in hex escape", "unexpected end of hex escape"};
    if (kept || std::ranges::find(kept_only, kept.error().reason) == kept_only.end()) {
        FUZZ_CHECK(skipped == kept.has_value());
        FUZZ_CHECK(skipped || skipping.error().message == kept.error().message);
    }
    return 0;
}
