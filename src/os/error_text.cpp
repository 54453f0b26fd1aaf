/*
 * Produces the message for an errno value followed by " (os error N)". Numbers listed in the local
 * table get its French text. Any other number gets the C library's strerror_r text, or "Unknown
 * error N" when that yields nothing. The two pick overloads let the same call compile against the
 * POSIX strerror_r, which returns an int and fills the buffer, and the GNU one, which returns a
 * pointer.
 */
#include "os/error_text.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace dv::os {
namespace {

// One errno value paired with its French message.
struct Text {
    int errnum;
    std::string_view text;
};

// What opening, reading, writing, renaming or linking a file can give.
constexpr Text french[] = {
    {EPERM, "Opération non permise"},
    {ENOENT, "Fichier ou dossier introuvable"},
    {EIO, "Erreur d’entrée-sortie"},
    {ENXIO, "Périphérique ou adresse introuvable"},
    {EBADF, "Descripteur de fichier invalide"},
    {EAGAIN, "Ressource momentanément indisponible"},
    {ENOMEM, "Mémoire insuffisante"},
    {EACCES, "Permission refusée"},
    {EBUSY, "Ressource occupée"},
    {EEXIST, "Le fichier existe déjà"},
    {EXDEV, "Pas sur le même système de fichiers"},
    {ENODEV, "Périphérique introuvable"},
    {ENOTDIR, "N’est pas un dossier"},
    {EISDIR, "Est un dossier"},
    {EINVAL, "Argument invalide"},
    {ENFILE, "Trop de fichiers ouverts sur le système"},
    {EMFILE, "Trop de fichiers ouverts par le programme"},
    {ETXTBSY, "Fichier en cours d’exécution"},
    {EFBIG, "Fichier trop volumineux"},
    {ENOSPC, "Plus de place sur le disque"},
    {EROFS, "Système de fichiers en lecture seule"},
    {EMLINK, "Trop de liens"},
    {ENAMETOOLONG, "Nom de fichier trop long"},
    {ENOTEMPTY, "Dossier non vide"},
    {ELOOP, "Trop de liens symboliques"},
    {EOPNOTSUPP, "Opération non prise en charge"},
    {ESTALE, "Fichier distant devenu inaccessible"},
    {EDQUOT, "Quota de disque dépassé"},
};

// strerror_r comes in two shapes; take whichever the C library offers.
[[maybe_unused]] const char* pick(int result, const char* buf) {
    // POSIX form: 0 means buf now holds the text; any other result gives null so the caller falls
    // back to its own text.
    return result == 0 ? buf : nullptr;
}
[[maybe_unused]] const char* pick(const char* result, const char*) {
    return result;
}

}  // namespace

std::string error_text(int errnum) {
    std::string out;
    // The loop does not stop at a match, so a later entry with the same number would replace an
    // earlier one.
    for (const Text& t : french)
        if (t.errnum == errnum) out = t.text;
    if (out.empty()) {
        // Zeroed so the buffer is terminated even if strerror_r writes nothing into it.
        char buf[256] = {};
        const char* text = pick(::strerror_r(errnum, buf, sizeof buf), buf);
        out = text ? text : "Unknown error " + std::to_string(errnum);
    }
    // For ENOENT this yields "Fichier ou dossier introuvable (os error 2)".
    return out + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace dv::os
