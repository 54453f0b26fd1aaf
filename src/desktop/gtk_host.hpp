// Inside the GTK layer: what its files share. Nothing outside gtk_*.cpp and
// the GTK plugins (dialog, opener) includes this.
#pragma once

#include "desktop/platform.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace dv::desktop {

// Reads a JSON object given as a JavaScript value (a message or its "args").
std::unique_ptr<Args> wrap_js_args(JSCValue* value);

// The answer to one script message, given from any thread.
std::shared_ptr<Reply> make_page_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                                       std::int64_t id);

// The GTK window of a window of this platform (a dialog's parent).
GtkWindow* native_window(Window& w);

// The app:// scheme: the embedded pages, with the pages' security policy.
void register_asset_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace dv::desktop
