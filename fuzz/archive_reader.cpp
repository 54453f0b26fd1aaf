// The archive reader on any bytes: it refuses what it cannot read, and an archive it
// reads comes back the same through both encodings. The table-side reader of the
// export accepts exactly what the JSON reader accepts as a list of integers. A value
// skipped (that of an unknown key) is refused as the same value read whole.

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
#include "services/parties_service.hpp"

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
    const bool side = dv::parse_equipe_ids_into(text, ids);
    auto full = dv::read_equipe_ids(text);
    FUZZ_CHECK(side == full.has_value());
    FUZZ_CHECK(!side || ids == *full);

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
