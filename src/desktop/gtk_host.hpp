// Inside the GTK layer: what its files share. Nothing outside gtk_*.cpp and
// the GTK plugins (dialog, opener) includes this.
#pragma once

#include "desktop/guard.hpp"
#include "desktop/platform.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <type_traits>

namespace dv::desktop {

// Every C callback of this layer (signal handlers, sources, the URI scheme, async
// results, destroy notifies) is made by edge, from a lambda without captures: its
// call runs through guarded and, when that fails, answers what on_fault answers,
// called with the same arguments, or else the type's zero (FALSE, null).
struct NoFault {};

namespace edge_detail {

// Where each callback was made, for the fault's line: one place per lambda, written
// once (a worker's App::on_main makes callbacks too).
template <class F>
inline std::string origin;
template <class F>
inline std::once_flag origin_written;

template <class F, class G, class R, class... A>
R call(A... a) noexcept {
    const std::string& where = origin<F>;
    if constexpr (std::is_void_v<R>) {
        if (!guarded(where, [&] { F{}(a...); }))
            if constexpr (!std::is_same_v<G, NoFault>) guarded(where, [&] { G{}(a...); });
    } else {
        R answer{};
        if (!guarded(where, [&] { answer = F{}(a...); }))
            if constexpr (!std::is_same_v<G, NoFault>) guarded(where, [&] { answer = G{}(a...); });
        return answer;
    }
}

template <class F, class G, class R, class... A>
constexpr auto pointer(R (F::*)(A...) const) {
    return &call<F, G, R, A...>;
}

}  // namespace edge_detail

template <class F, class G = NoFault>
auto edge(F, G = {}, std::source_location at = std::source_location::current()) {
    static_assert(std::is_empty_v<F> && std::is_empty_v<G>, "a C callback captures nothing");
    std::call_once(edge_detail::origin_written<F>, [&] {
        const std::string_view file = at.file_name();
        edge_detail::origin<F> =
            std::string(file.substr(file.rfind('/') + 1)) + ":" + std::to_string(at.line());
    });
    return edge_detail::pointer<F, G>(&F::operator());
}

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
