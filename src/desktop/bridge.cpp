// The bridge rules, free of any platform call: the window registry, the page
// messages (run key, program commands, framework operations and their
// permissions) and the events. The application and its builder are in app.cpp.
#include "desktop/app.hpp"

#include "calls/refusal.hpp"
#include "desktop/bridge.hpp"
#include "desktop/platform.hpp"
#include "desktop/protocol.hpp"

#include <algorithm>
#include <cstdio>

namespace dv::desktop {

// An event with no counter, or a counter at zero, means the page does not listen; EventArea keeps
// these counters.
bool Window::listens(std::string_view event) const {
    auto it = own_listeners.find(event);
    return it != own_listeners.end() && it->second > 0;
}

void Window::deliver(std::string_view event, std::string_view payload_json,
                     const std::string* target) {
    // The page's delivery function is called only when it exists, so a page without it ignores the
    // script. Event and payload reach it as JSON strings, and the target is null for a broadcast.
    run_script("window.__DV_DELIVER__&&window.__DV_DELIVER__(" + json_quote(event) + "," +
               json_quote(payload_json) + "," + (target ? json_quote(*target) : "null") + ")");
}

void App::Impl::emit(std::string_view event, std::string_view payload_json) {
    // An empty payload becomes "null" so the page always gets valid JSON. Owned copies are taken
    // because the views may not outlive the queued call.
    std::string e(event), p(payload_json.empty() ? "null" : payload_json);
    App::on_main([this, e = std::move(e), p = std::move(p)] { broadcast(e, p, nullptr); });
}

void App::Impl::broadcast(const std::string& event, const std::string& payload,
                          const std::string* target) {
    // Only windows showing a local page receive events; with a target, only the window of that
    // label.
    for (auto& w : windows) {
        if (!w->page_is_local()) continue;
        if (target && w->label != *target) continue;
        w->deliver(event, payload, target);
    }
}

// The flush makes the message appear even when the process ends right after.
void report_fault(std::string_view where, std::string_view what) noexcept {
    std::fprintf(stderr, "Erreur interne (%.*s) : %.*s\n", static_cast<int>(where.size()),
                 where.data(), static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
}

void App::Impl::gone(Window& w) {
    auto it =
        std::find_if(windows.begin(), windows.end(), [&](const auto& p) { return p.get() == &w; });
    // A window already moved out of the open list is ignored, so a second notice for it does
    // nothing.
    if (it == windows.end()) return;
    // Freed from the loop, once the signal that destroyed it (and whatever
    // bridge call asked for that) has returned.
    closing.push_back(std::move(*it));
    windows.erase(it);
    // The captured pointer is only compared, never dereferenced.
    platform->later([this, gone = &w] {
        std::erase_if(closing, [&](const auto& p) { return p.get() == gone; });
    });
    // The loop is quit only once run has started it; closing the last window before that ends
    // nothing here.
    if (windows.empty() && started_loop) platform->quit_loop();
}

Window* App::Impl::first_window() {
    return windows.empty() ? nullptr : windows.front().get();
}

bool App::Impl::close_requested(Window& w) {
    // Only a listening local page gets the request; otherwise false tells the caller to destroy
    // the window itself.
    if (!w.listens(close_requested_event) || !w.page_is_local()) return false;
    w.deliver(close_requested_event, "null", &w.label);
    return true;  // the page destroys the window once its handler has run
}

void App::Impl::request_close(Window& w) {
    if (!close_requested(w)) w.destroy();
}

void App::Impl::resized(Window& w, int width, int height) {
    // Nothing is built or sent without a listener; a resize to 800×600 sends
    // {"width":800,"height":600}.
    if (!w.listens(resized_event)) return;
    std::string payload =
        "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
    w.deliver(resized_event, payload, &w.label);
}

// A call whose handling failed is answered, unless its handler answered first.
void App::Impl::message(Window& w, const Args& message, std::shared_ptr<Reply> reply) {
    if (!guarded("appel d’une page", [&] { on_message(w, message, reply); }))
        reply->error(std::string(internal_fault_text));
}

std::optional<std::int64_t> call_id(const Args& message) {
    // A message without an id counts as id 0. An id that is present must be a whole number from 0
    // to max_page_integer; here it is only checked.
    if (!message.has("id")) return 0;
    auto id = message.number("id");
    return id ? whole_number(*id, 0, max_page_integer) : std::nullopt;
}

void App::Impl::on_message(Window& w, const Args& message, std::shared_ptr<Reply> reply) {
    auto given_key = message.string("key");
    // The local page and the run key are checked before anything else of the message is read.
    if (!w.page_is_local() || !given_key || !key_matches(key, *given_key))
        return reply->error("Appel refusé : page non reconnue");
    if (!call_id(message)) return reply->error("Appel refusé : numéro d’appel invalide");
    auto cmd = message.string("cmd");
    if (!cmd || cmd->empty()) return reply->error("Appel sans nom de commande");
    if (is_framework_operation(*cmd)) {
        auto args = message.object("args");
        // Missing arguments are replaced by the shared empty Args, so operations always get an
        // object to read.
        return framework_call(w, *cmd, args ? *args : *no_args, std::move(reply));
    }
    std::string args_json = message.json("args");
    // Missing or null arguments reach the program handler as an empty object.
    if (args_json == "null") args_json = "{}";
    if (!handler) return reply->error(unknown_command_text(*cmd));
    // The completion maps success to a plain answer and failure to a rejection carrying the
    // handler's JSON. When the handler returns false, the refusal is answered below instead.
    bool routed =
        handler(*app, *cmd, std::move(args_json), [reply](bool ok, std::string answer_json) {
            if (ok)
                reply->ok(std::move(answer_json));
            else
                reply->error_json(std::move(answer_json));
        });
    if (!routed) reply->error(unknown_command_text(*cmd));
}

void App::Impl::framework_call(Window& w, std::string_view cmd, const Args& args,
                               std::shared_ptr<Reply> reply) {
    // Permission is checked first, by the window's label and whether its page is local; a refusal
    // text becomes the call's error.
    if (auto refused =
            check_operation(app->config().permissions, cmd, {w.label, w.page_is_local()}))
        return reply->error(*refused);
    // "plugin:window|show" leaves "window|show", split into area "window" and operation "show"; a
    // name without '|' is unknown.
    std::string_view rest = cmd.substr(std::string_view("plugin:").size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return reply->error(unknown_command_text(cmd));
    std::string_view area = rest.substr(0, bar), op = rest.substr(bar + 1);
    // Only the first plugin whose area matches is asked, and its false answers the call as an
    // unknown command.
    for (auto& p : plugins) {
        if (p->area() != area) continue;
        PluginCall call{*app, w, op, args, reply};
        if (!p->handle(call)) reply->error(unknown_command_text(cmd));
        return;
    }
    reply->error(unknown_command_text(cmd));
}

}  // namespace dv::desktop
