// Page messages as WebKit hands them: their arguments, read from the
// JavaScript value, and their answer, given back on the main thread.
#include "desktop/bridge.hpp"
#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"

#include <cmath>
#include <mutex>

namespace dv::desktop {

namespace {

using Value = GObjectPtr<JSCValue>;

// Reads a JavaScript object's properties on demand. Each accessor returns nothing when the key is
// absent or holds another type, rather than converting the value.
class JsArgs final : public Args {
  public:
    // Holds its own reference to the value, so the value stays alive as long as this Args does.
    explicit JsArgs(JSCValue* v) : v_(Value::ref(v)) {}

    bool has(std::string_view key) const override {
        Value p = get(key);
        // A key set to undefined or null counts as absent.
        return p && !jsc_value_is_undefined(p.get()) && !jsc_value_is_null(p.get());
    }
    std::optional<std::string> string(std::string_view key) const override {
        Value p = get(key);
        if (!p || !jsc_value_is_string(p.get())) return std::nullopt;
        return take_string(jsc_value_to_string(p.get()));
    }
    std::optional<double> number(std::string_view key) const override {
        Value p = get(key);
        if (!p || !jsc_value_is_number(p.get())) return std::nullopt;
        double v = jsc_value_to_double(p.get());
        // NaN and the infinities are treated as missing.
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
    }
    std::optional<bool> boolean(std::string_view key) const override {
        Value p = get(key);
        if (!p || !jsc_value_is_boolean(p.get())) return std::nullopt;
        return jsc_value_to_boolean(p.get()) != FALSE;
    }
    std::unique_ptr<Args> object(std::string_view key) const override {
        Value p = get(key);
        // Arrays do not count as objects here, so object() and array() only ever wrap plain
        // objects.
        if (!p || !is_object(p.get())) return nullptr;
        return std::make_unique<JsArgs>(p.get());
    }
    std::vector<std::unique_ptr<Args>> array(std::string_view key) const override {
        std::vector<std::unique_ptr<Args>> out;
        each(key, [&](JSCValue* item) {
            // Items that are not plain objects are skipped, so positions in the result need not
            // match the array's.
            if (is_object(item)) out.push_back(std::make_unique<JsArgs>(item));
        });
        return out;
    }
    std::vector<std::string> strings(std::string_view key) const override {
        std::vector<std::string> out;
        each(key, [&](JSCValue* item) {
            if (jsc_value_is_string(item)) out.push_back(take_string(jsc_value_to_string(item)));
        });
        return out;
    }
    std::string json(std::string_view key) const override {
        Value p = get(key);
        // Missing and undefined keys both give "null", and so does a conversion that returns no
        // text.
        if (!p || jsc_value_is_undefined(p.get())) return "null";
        gchar* text = jsc_value_to_json(p.get(), 0);
        return text ? take_string(text) : "null";
    }

  private:
    static bool is_object(JSCValue* v) { return jsc_value_is_object(v) && !jsc_value_is_array(v); }
    Value get(std::string_view key) const {
        // A wrapper of null or of a non-object has no properties, which is what makes
        // wrap_js_args(nullptr) an empty Args.
        if (!v_ || !jsc_value_is_object(v_.get())) return {};
        std::string k(key);
        if (!jsc_value_object_has_property(v_.get(), k.c_str())) return {};
        return Value::adopt(jsc_value_object_get_property(v_.get(), k.c_str()));
    }
    template <class F>
    void each(std::string_view key, F&& f) const {
        Value p = get(key);
        if (!p || !jsc_value_is_array(p.get())) return;
        Value len = Value::adopt(jsc_value_object_get_property(p.get(), "length"));
        // The length is read as a 32-bit integer and the loop stops at 10000 items, so longer
        // arrays are cut short and a negative length yields nothing.
        int n = jsc_value_to_int32(len.get());
        for (int i = 0; i < n && i < 10000; ++i) {
            Value item = Value::adopt(
                jsc_value_object_get_property_at_index(p.get(), static_cast<guint>(i)));
            f(item.get());
        }
    }
    Value v_;
};

// A script message's reply with the context of the message it answers:
// reply values are made in that context (a value made in a fresh one crashed
// the web process once two windows were open).
struct ReplyTarget {
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
    // Referenced here and unreferenced in the destructor; copying is deleted so each reference is
    // released exactly once.
    ReplyTarget(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::ref(c)) {}
    ~ReplyTarget() { webkit_script_message_reply_unref(reply); }
    ReplyTarget(const ReplyTarget&) = delete;
    ReplyTarget& operator=(const ReplyTarget&) = delete;

    void answer(const std::string& text) const {
        GObjectPtr<JSCValue> v =
            GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply, v.get());
    }
};

class PageReply final : public Reply {
  public:
    // The id goes into every answer_json, so each answer carries the id of the call it answers.
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::int64_t id)
        : target_(std::make_unique<ReplyTarget>(reply, context)), id_(id) {}
    // A call nobody answered must not leave the page's promise pending.
    ~PageReply() override {
        // This failure reaches the page only if no ok or error was sent before, because send lets
        // only its first call through.
        send(answer_json(id_, false, json_quote("La commande n’a donné aucune réponse")));
    }
    void ok(std::string value_json) override { send(answer_json(id_, true, value_json)); }
    void error(std::string text) override { send(answer_json(id_, false, json_quote(text))); }
    void error_json(std::string value_json) override { send(answer_json(id_, false, value_json)); }

  private:
    void send(std::string text) {
        std::shared_ptr<ReplyTarget> target;
        {
            std::lock_guard lock(mutex_);
            // Only the first send finds the target; later calls return here, so the page gets at
            // most one answer per reply.
            if (!target_) return;
            // Taking the target under the lock lets any thread call ok or error, while the WebKit
            // work runs later, outside the lock.
            target = std::move(target_);
        }
        // WebKit objects belong to the main thread, the last reference included.
        App::on_main(
            [target = std::move(target), text = std::move(text)] { target->answer(text); });
    }
    std::mutex mutex_;
    std::unique_ptr<ReplyTarget> target_;
    std::int64_t id_;
};

}  // namespace

std::unique_ptr<Args> wrap_js_args(JSCValue* value) {
    return std::make_unique<JsArgs>(value);
}
// An Args with no keys: every lookup finds nothing, arrays come back empty and json gives "null".
std::unique_ptr<Args> empty_args() {
    return wrap_js_args(nullptr);
}

std::shared_ptr<Reply> make_page_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                                       std::int64_t id) {
    // Shared, so dialogs and workers can hold the reply; when the last owner lets go, an
    // unanswered call is answered as failed.
    return std::make_shared<PageReply>(reply, context, id);
}

}  // namespace dv::desktop
