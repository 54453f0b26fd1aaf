// export_concours / import_concours: a whole tournament to and from a signed
// archive file at the path the page chose.

#include "commands/import_export.hpp"
#include "commands/parties.hpp"
#include "commands/reply.hpp"
#include "services/file_io.hpp"
#include "services/import_export_service.hpp"

namespace dv {

CommandReply export_concours_command(const CommandContext& ctx, const ConcoursFileArgs& a) {
    // The archive is built and signed whole before the file is touched.
    auto archive = export_concours_archive(*ctx.pool, a.concours_id);
    if (!archive) return reply_error(archive.error());
    if (auto written = write_file_replacing(a.path, concours_export_to_pretty_json(*archive));
        !written)
        return reply_error(written.error().message);
    return reply_null();
}

CommandReply import_concours_command(const CommandContext& ctx, const PathArg& a) {
    // The file's text goes once it is read: it is not held beside the archive.
    auto archive = [&]() -> std::expected<ConcoursExport, std::string> {
        auto text = read_utf8_file(a.path);
        if (!text) return std::unexpected("Lecture du fichier impossible: " + text.error().message);
        auto read = concours_export_from_json(*text);
        if (!read) return std::unexpected("JSON invalide: " + read.error().message);
        return std::move(*read);
    }();
    if (!archive) return reply_error(std::move(archive.error()));
    // As at creation: rounds that could never be created make a tournament that can never be
    // played. A foreign or altered file is told as such first: the import refuses and reports it.
    auto refused = refuse_nb_parties(archive->concours.nb_parties);
    if (refused && verify_archive(*archive)) return *refused;

    return reply_value(import_concours_archive(*ctx.pool, std::move(*archive)));
}

}  // namespace dv
