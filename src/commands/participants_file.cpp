// export_participants / import_participants: the participant list file of a
// tournament, written to or read from the path the page chose.

#include <cstdio>
#include <string>

#include "commands/participants_file.hpp"
#include "commands/reply.hpp"
#include "services/file_io.hpp"
#include "services/participants_file_service.hpp"

namespace dv {

CommandReply export_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a) {
    // The whole text is built before the file is touched.
    auto text = export_participants_csv(*ctx.pool, a.concours_id);
    if (!text) return reply_error(text.error());
    if (auto written = write_file_replacing(a.path, *text); !written)
        return reply_error("Écriture du fichier impossible: " + written.error().message);
    return reply_null();
}

CommandReply import_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a) {
    auto text = read_utf8_file(a.path);
    if (!text) return reply_error("Lecture du fichier impossible: " + text.error().message);

    auto imported = import_participants_csv(*ctx.pool, a.concours_id, std::move(*text));
    if (!imported) {
        const std::string line =
            "IMPORT PARTICIPANTS FAILED: " + app_error_diagnostic(imported.error()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return reply_error(imported.error());
    }
    return reply_null();
}

}  // namespace dv
