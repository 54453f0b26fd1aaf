/*
 * Builds the refusal text that names a call nobody answers.
 */
#include "calls/refusal.hpp"

namespace dv {

std::string unknown_command_text(std::string_view name) {
    return "Commande « " + std::string(name) + " » introuvable";
}

}  // namespace dv
