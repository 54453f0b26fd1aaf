// The app:// scheme of the GTK layer: every request of the app origin is
// answered from the embedded asset table, with the pages' security policy.
#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/protocol.hpp"

#include <libsoup/soup.h>

namespace dv::desktop {

namespace {

struct Scheme {
    std::span<const Asset> assets;
    std::string policy;
};

void fail(WebKitURISchemeRequest* request, const char* why) {
    GErrorPtr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
    webkit_uri_scheme_request_finish_error(request, e.get());
}

constexpr auto serve = [](WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const Scheme*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_origin(uri)) return fail(request, "unknown host");
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = find_asset(scheme->assets, path ? path : "/");
    std::optional<std::string> body = asset ? decompress(*asset) : std::nullopt;
    if (!body) return fail(request, "no such page");
    // The bytes live as long as WebKit reads them, and no longer.
    gsize size = body->size();
    auto* heap = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(
        heap->data(), size, edge([](gpointer p) { delete static_cast<std::string*>(p); }), heap);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    // Given headers replace the response's own: the type goes in again.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", scheme->policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
};

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppConfig& config) {
    auto* scheme = new Scheme{config.assets, page_content_policy(embedded_inline_script_hashes())};
    // A request whose answer failed is answered with an error: the page would wait for it.
    webkit_web_context_register_uri_scheme(
        context, "app",
        edge(serve, [](WebKitURISchemeRequest* request,
                       gpointer) { fail(request, std::string(internal_fault_text).c_str()); }),
        scheme, edge([](gpointer p) { delete static_cast<Scheme*>(p); }));
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace dv::desktop
