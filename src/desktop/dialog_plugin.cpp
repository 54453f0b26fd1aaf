// Native file and message dialogs. They never block the event loop: each is
// shown and answers the page from its "response" signal.
#include "desktop/dialog_answers.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/page_scripts.hpp"
#include "desktop/protocol.hpp"

#include "desktop/gobject_ptr.hpp"

#include <cstdlib>

namespace dv::desktop {

namespace {

// A dialog's call, owned by its "response" handler: freed with the handler
// however the dialog goes away, and answered as cancelled when the dialog
// went without an answer (its window closed, for one).
struct Pending {
    std::shared_ptr<Reply> reply;
    std::string op;
    bool multiple = false;
    bool answered = false;
    ~Pending() {
        // Ask and confirm calls left unanswered resolve to false, and every other op resolves to
        // null, which is what their Cancel buttons give.
        if (!answered) reply->ok(op == "ask" || op == "confirm" ? "false" : "null");
    }
    void answer(std::string value_json) {
        // Set before replying, so the destructor, which runs when the handler's data is freed,
        // does not answer a second time.
        answered = true;
        reply->ok(std::move(value_json));
    }
};

// Shows a modal dialog of the calling window whose "response" handler gets pending. A
// handler that fails rejects the page's call and closes the dialog.
template <class OnResponse>
void show_dialog(GtkWidget* dialog, Window& parent, std::unique_ptr<Pending> pending,
                 OnResponse on_response,
                 std::source_location at = std::source_location::current()) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), native_window(parent));
    // If the parent window is destroyed, the dialog goes with it, and the Pending then answers the
    // page as cancelled from its destructor.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Runs when the response handler faults. It marks the call answered before rejecting it, so
    // ~Pending stays silent, and it destroys the dialog, which releases the Pending.
    const auto failed = [](GtkDialog* d, gint, Pending* p) {
        p->answered = true;
        p->reply->error(std::string(internal_fault_text));
        gtk_widget_destroy(GTK_WIDGET(d));
    };
    // The signal connection takes ownership of pending, and its destroy notify deletes it once the
    // handler is disconnected, as happens when the dialog is destroyed.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(edge(on_response, failed, at)), pending.release(),
        edge([](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }), GConnectFlags(0));
    // Returns at once; the page's answer comes later from the response handler.
    gtk_widget_show(dialog);
}

void add_filters(GtkFileChooser* chooser, const Args& options) {
    for (const auto& f : options.array("filters")) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name = f->string("name").value_or("");
        gtk_file_filter_set_name(filter, name.c_str());
        for (const std::string& ext : f->strings("extensions")) {
            // A lone "*" matches every file, including names without a dot.
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Case-insensitive glob: "*.[jJ][sS][oO][nN]".
            std::string pattern = "*.";
            // Each letter becomes a two-case bracket, so "Md" gives "*.[mM][dD]". Glob
            // metacharacters become "?", which matches any single character instead of acting as
            // syntax, and every other character is copied as it is.
            for (char c : ext) {
                if (g_ascii_isalpha(c)) {
                    pattern += '[';
                    pattern += g_ascii_tolower(c);
                    pattern += g_ascii_toupper(c);
                    pattern += ']';
                } else if (c == '[' || c == ']' || c == '*' || c == '?') {
                    pattern += '?';
                } else {
                    pattern += c;
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        // The chooser takes over each filter's floating reference.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

class DialogPlugin final : public Plugin {
  public:
    std::string_view area() const override { return "dialog"; }
    std::vector<std::string> page_scripts() const override {
        return {std::string(dialog_script())};
    }

    bool handle(PluginCall& call) override {
        std::string_view op = call.op;
        // Other ops return false and are not handled here.
        if (op != "open" && op != "save" && op != "message" && op != "ask" && op != "confirm")
            return false;

        // Under automation, a non-empty answers variable names the queue. A queued line answers
        // the call without any dialog, and a missing or exhausted queue falls through to the real
        // dialog.
        if (call.app.automation()) {
            if (const char* file = std::getenv(dialog_answers_variable); file && *file) {
                if (auto queued = take_queued_answer(file)) {
                    answer_queued(call, *queued);
                    return true;
                }
            }
        }
        if (op == "open" || op == "save")
            file_dialog(call);
        else
            message_dialog(call);
        return true;
    }

  private:
    static void answer_queued(PluginCall& call, const QueuedAnswer& a) {
        // A message has only one outcome, so any queued line, "cancel" included, answers null.
        if (call.op == "message") return call.reply->ok("null");
        if (call.op == "ask" || call.op == "confirm")
            return call.reply->ok(a.cancel ? "false" : "true");
        if (a.cancel) return call.reply->ok("null");
        auto options = call.args.object("options");
        bool multiple =
            call.op == "open" && options && options->boolean("multiple").value_or(false);
        // For open with multiple, the single quoted path is wrapped in a one-element array to
        // match what the real dialog returns.
        call.reply->ok(multiple ? "[" + json_quote(a.text) + "]" : json_quote(a.text));
    }

    static void file_dialog(PluginCall& call) {
        auto options = call.args.object("options");
        // An empty Args stands in for missing options, so every lookup below finds nothing and the
        // defaults apply.
        auto empty = wrap_js_args(nullptr);
        const Args& o = options ? *options : *empty;
        bool save = call.op == "save";
        // "directory" applies only to open; save ignores it.
        bool directory = !save && o.boolean("directory").value_or(false);
        GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                        : GTK_FILE_CHOOSER_ACTION_OPEN);
        std::string title = o.string("title").value_or(save ? "Enregistrer" : "Ouvrir");
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            title.c_str(), native_window(call.window), action, "_Annuler", GTK_RESPONSE_CANCEL,
            save ? "_Enregistrer" : "_Ouvrir", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        // The Pending shares the call's reply. From here on, the page is answered either by the
        // response handler or by ~Pending.
        auto pending = std::make_unique<Pending>(call.reply, std::string(call.op));
        if (!save) {
            pending->multiple = o.boolean("multiple").value_or(false);
            gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
        } else {
            // GTK itself asks before an existing file is replaced.
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        }
        add_filters(chooser, o);
        // An existing folder becomes the current folder. Otherwise the text up to the last slash
        // is the folder and the rest is the name: "/home/u/a.txt" opens /home/u, then prefills
        // "a.txt" for save or selects the file for open, and "/a.txt" keeps "/" as its folder. A
        // bare name without a slash is used only by save, as the proposed name.
        if (auto def = o.string("defaultPath"); def && !def->empty()) {
            std::string d = *def;
            auto slash = d.rfind('/');
            if (g_file_test(d.c_str(), G_FILE_TEST_IS_DIR)) {
                gtk_file_chooser_set_current_folder(chooser, d.c_str());
            } else if (slash != std::string::npos) {
                std::string folder = slash == 0 ? "/" : d.substr(0, slash);
                gtk_file_chooser_set_current_folder(chooser, folder.c_str());
                if (save)
                    gtk_file_chooser_set_current_name(chooser, d.substr(slash + 1).c_str());
                else
                    gtk_file_chooser_select_filename(chooser, d.c_str());
            } else if (save) {
                gtk_file_chooser_set_current_name(chooser, d.c_str());
            }
        }
        show_dialog(dialog, call.window, std::move(pending),
                    [](GtkDialog* d, gint response, Pending* p) {
                        GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
                        // Cancel, Escape and closing the window all answer null.
                        if (response != GTK_RESPONSE_ACCEPT) {
                            p->answer("null");
                        } else if (p->multiple) {
                            std::string out = "[";
                            GSList* files = gtk_file_chooser_get_filenames(chooser);
                            for (GSList* it = files; it; it = it->next) {
                                // A comma goes before every entry but the first, since only after
                                // the first entry does out hold more than "[".
                                if (out.size() > 1) out += ',';
                                out += json_quote(static_cast<const char*>(it->data));
                            }
                            // Frees the list together with every filename GTK allocated for it.
                            g_slist_free_full(files, g_free);
                            p->answer(out + "]");
                        } else {
                            // GCharPtr frees the name; with nothing selected the answer is null.
                            GCharPtr file(gtk_file_chooser_get_filename(chooser));
                            p->answer(file ? json_quote(file.get()) : "null");
                        }
                        // Destroying the dialog also releases the Pending, whose destructor finds
                        // it answered and sends nothing.
                        gtk_widget_destroy(GTK_WIDGET(d));
                    });
    }

    static void message_dialog(PluginCall& call) {
        std::string text = call.args.string("message").value_or("");
        std::string kind = call.args.string("kind").value_or("info");
        // A "warning" or "error" kind applies to every op; otherwise message shows info and ask or
        // confirm shows a question.
        GtkMessageType type = kind == "warning"      ? GTK_MESSAGE_WARNING
                              : kind == "error"      ? GTK_MESSAGE_ERROR
                              : call.op == "message" ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_QUESTION;
        // The text goes through "%s", so any % in it is shown as written rather than read as a
        // format.
        GtkWidget* dialog = gtk_message_dialog_new(native_window(call.window), GTK_DIALOG_MODAL,
                                                   type, GTK_BUTTONS_NONE, "%s", text.c_str());
        if (auto title = call.args.string("title"))
            gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
        GtkDialog* d = GTK_DIALOG(dialog);
        // A message gets one button. Ask and confirm get reject and then accept, with ask
        // defaulting to Non/Oui and confirm to Annuler/OK.
        if (call.op == "message") {
            gtk_dialog_add_button(d, call.args.string("okLabel").value_or("OK").c_str(),
                                  GTK_RESPONSE_ACCEPT);
        } else {
            bool ask = call.op == "ask";
            gtk_dialog_add_button(
                d, call.args.string("cancelLabel").value_or(ask ? "Non" : "Annuler").c_str(),
                GTK_RESPONSE_REJECT);
            gtk_dialog_add_button(d,
                                  call.args.string("okLabel").value_or(ask ? "Oui" : "OK").c_str(),
                                  GTK_RESPONSE_ACCEPT);
        }
        // Only the accept button answers true for ask and confirm; reject, Escape and closing the
        // window answer false.
        show_dialog(dialog, call.window,
                    std::make_unique<Pending>(call.reply, std::string(call.op)),
                    [](GtkDialog* d, gint response, Pending* p) {
                        if (p->op == "message")
                            p->answer("null");
                        else
                            p->answer(response == GTK_RESPONSE_ACCEPT ? "true" : "false");
                        gtk_widget_destroy(GTK_WIDGET(d));
                    });
    }
};

}  // namespace

// Each call returns a fresh plugin, which keeps no state of its own.
std::unique_ptr<Plugin> make_dialog_plugin() {
    return std::make_unique<DialogPlugin>();
}

}  // namespace dv::desktop
