// A participant list file on any bytes: every record is read as both row records,
// and a record written back by the writer reads as the same record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.hpp"
#include "csv/participant_rows.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers unquote fields in place: each reads a copy of its own.
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string for_rows = text;
    dv::csv::HeaderReader reader(for_rows);
    for (;;) {
        auto record = reader.next();
        if (!record || !*record) break;
        (void)dv::csv::csv_participant_equipe_from_record(reader.headers(), **record,
                                                          reader.record_position());
        (void)dv::csv::csv_participant_individuel_from_record(reader.headers(), **record,
                                                              reader.record_position());
    }

    std::string for_records = text;
    dv::csv::Reader raw(for_records);
    while (auto record = raw.next_record()) {
        (void)dv::csv::parse_i64(record->front());
        std::vector<std::string_view> fields(record->begin(), record->end());
        dv::csv::Writer writer;
        FUZZ_CHECK(writer.write_record(fields));
        auto written = writer.finish();
        FUZZ_CHECK(written);
        // After a line end: a byte-order mark is skipped only at the very start.
        std::string file = "\n" + *written;
        dv::csv::Reader again(file);
        auto back = again.next_record();
        FUZZ_CHECK(back && *back == *record);
        FUZZ_CHECK(!again.next_record());
    }
    return 0;
}
