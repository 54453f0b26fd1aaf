// Scripts put into every page of the app origin at document start.
#pragma once

#include <string>
#include <string_view>

namespace dv::desktop {

// The transport object `window.__DV_IPC__` (label, invoke, addSink) and the
// event entry `window.__DV_DELIVER__`, with this run's key.
std::string transport_script(std::string_view key, std::string_view label);

// Wraps a plugin script so that it runs only in pages of the app origin.
std::string local_only_script(std::string_view source);

// The opener's link-click handling: http, https, mailto and tel links that
// ask for a new window go to the system's default application.
std::string_view link_click_script();

// The dialog plugin's alert and confirm.
std::string_view dialog_script();

}  // namespace dv::desktop
