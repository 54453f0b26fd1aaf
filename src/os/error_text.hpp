#pragma once
// The operating system's text for an error number, as a file failure that reaches a
// page and the start-up's fatal message report it: "Fichier ou dossier introuvable (os
// error 2)". The errors of file operations have our own French text; any other number
// the C library's. The updater's messages are its own French sentences ending in the
// system's bare text.

#include <string>

namespace dv::os {

// The text for `errnum` followed by " (os error N)".
std::string error_text(int errnum);

}  // namespace dv::os
