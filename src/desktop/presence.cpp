// Another start of the program on this data folder calls the running copy:
// the call is read on the main loop, a bounded amount of work per wake-up
// whoever calls, and brings the running copy's window to the front. The way in
// is made again when it has gone, and removed when the program ends.
#include "desktop/bridge.hpp"
#include "desktop/platform.hpp"
#include "os/single_copy.hpp"
#include "runtime/task_runtime.hpp"

#include <cstddef>
#include <list>
#include <memory>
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
// How often the way in is looked for (its folder may have been removed): a later
// start waits longer than this for it.
constexpr unsigned mend_every_ms = 1000;

struct Waiting {
    os::Caller caller;
    unsigned watch = 0;
    unsigned deadline = 0;
};

struct Presence {
    App::Impl* impl = nullptr;
    std::weak_ptr<Presence> self;
    std::shared_ptr<os::FolderGuard> guard;
    unsigned listener_watch = 0;
    unsigned mend_timer = 0;
    std::vector<std::string> labels;
    std::list<Waiting> waiting;  // oldest first

    // With the app (App::exit_now ends it with the process): nobody is answered
    // any more, so the way in and the holder's name go.
    ~Presence() {
        impl->platform->stop_watch(listener_watch);
        impl->platform->stop_watch(mend_timer);
        while (!waiting.empty()) drop(waiting.begin());
        guard->leave();
    }

    void watch_listener() {
        impl->platform->stop_watch(listener_watch);
        listener_watch =
            guard->listener() < 0
                ? 0
                : impl->platform->watch_readable(guard->listener(), [this] { listener_ready(); });
    }

    // The way in is looked for by a worker, as that touches the file system (the data
    // folder may be a slow one); a new one is taken here, where it is watched.
    void mend_later() {
        mend_timer = impl->platform->after(mend_every_ms, [this] {
            mend_timer = 0;  // spent
            TaskRuntime::shared().spawn([self = self, guard = guard, made = guard->way_in_mark()] {
                // Shared, as a function is copied: a new way in holds descriptors.
                auto found = std::make_shared<decltype(guard->look_for_way_in(made))>(
                    guard->look_for_way_in(made));
                App::on_main([self, found] {
                    const auto p = self.lock();
                    if (!p) return;  // the program is ending
                    if (*found && p->guard->take_way_in(std::move(**found))) p->watch_listener();
                    p->mend_later();
                });
            });
        });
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
            auto caller = os::Caller::accept_from(guard->listener());
            if (!caller) return;
            // The request has usually come with the connection.
            if (!serve(*caller)) keep_waiting(std::move(*caller));
        }
    }
};

}  // namespace

void App::bring_forward_on_call(std::shared_ptr<os::FolderGuard> guard,
                                std::vector<std::string> labels) {
    if (!guard || guard->state() != os::FolderGuard::State::holder) return;
    auto presence = std::make_shared<Presence>();
    presence->impl = impl_.get();
    presence->self = presence;
    presence->guard = std::move(guard);
    presence->labels = std::move(labels);
    presence->watch_listener();
    presence->mend_later();
    impl_->presence = std::move(presence);
}

}  // namespace dv::desktop
