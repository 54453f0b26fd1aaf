// Another start of the program on this data folder calls the running copy:
// the call is read on the main loop, a bounded amount of work per wake-up
// whoever calls, and brings the running copy's window to the front.
#include "desktop/bridge.hpp"
#include "desktop/platform.hpp"
#include "os/single_copy.hpp"

#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace dv::desktop {
namespace {

// Connections taken per wake-up of the listener: the rest wait in the backlog
// while the loop serves the pages.
constexpr int accepts_per_wake = 4;
// Callers kept waiting for their line at once; a newer one pushes out the oldest,
// so that silent callers hold no more than this many descriptors.
constexpr std::size_t most_waiting = 16;
// A caller that has not sent its line by then is dropped. A real one sends it
// with the connection.
constexpr unsigned request_deadline_ms = 1000;

struct Waiting {
    os::Caller caller;
    unsigned watch = 0;
    unsigned deadline = 0;
};

struct Presence {
    App::Impl* impl = nullptr;
    int listener = -1;
    unsigned listener_watch = 0;
    std::vector<std::string> labels;
    std::list<Waiting> waiting;  // oldest first

    ~Presence() {
        impl->platform->stop_watch(listener_watch);
        while (!waiting.empty()) drop(waiting.begin());
    }

    std::string answer_request() {
        for (const std::string& label : labels) {
            Window* w = impl->app->find_window(label);
            // A window still being prepared (hidden) is left to its own show.
            if (!w || !w->is_visible()) continue;
            w->bring_forward();
            return os::shown_answer(label);
        }
        return std::string(os::none_shown_answer);
    }

    // true: the call is over (answered or to be dropped).
    bool serve(os::Caller& caller) {
        switch (caller.read()) {
            case os::Caller::Read::more:
                return false;
            case os::Caller::Read::closed:
                return true;
            case os::Caller::Read::request:
                if (caller.request() == os::bring_forward_request) caller.answer(answer_request());
                return true;
        }
        return true;
    }

    void drop(std::list<Waiting>::iterator it) {
        impl->platform->stop_watch(it->watch);
        impl->platform->stop_watch(it->deadline);
        waiting.erase(it);
    }

    void keep_waiting(os::Caller caller) {
        if (waiting.size() >= most_waiting) drop(waiting.begin());
        waiting.push_back({std::move(caller)});
        auto it = std::prev(waiting.end());
        it->watch = impl->platform->watch_readable(it->caller.fd(), [this, it] {
            if (serve(it->caller)) drop(it);
        });
        it->deadline = impl->platform->after(request_deadline_ms, [this, it] {
            it->deadline = 0;  // spent
            drop(it);
        });
    }

    void listener_ready() {
        for (int i = 0; i < accepts_per_wake; ++i) {
            auto caller = os::Caller::accept_from(listener);
            if (!caller) return;
            // The request has usually come with the connection.
            if (!serve(*caller)) keep_waiting(std::move(*caller));
        }
    }
};

}  // namespace

void App::bring_forward_on_call(int listener, std::vector<std::string> labels) {
    if (listener < 0) return;
    auto presence = std::make_shared<Presence>();
    presence->impl = impl_.get();
    presence->listener = listener;
    presence->labels = std::move(labels);
    presence->listener_watch =
        impl_->platform->watch_readable(listener, [p = presence.get()] { p->listener_ready(); });
    impl_->presence = std::move(presence);
}

}  // namespace dv::desktop
