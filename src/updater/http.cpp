/*
 * Downloads over HTTPS with libcurl, either into memory or into a file descriptor. Both entry
 * points build a Sink that takes the received bytes and hand it to perform. perform refuses any
 * URL that require_https rejects, then sets up one easy handle with peer verification, https-only
 * redirects, timeouts, a byte cap and an optional PaceWatch on the progress callback. It then
 * turns the libcurl result, the HTTP status and the flags left in the sink and the watch into one
 * French message.
 */
#include "updater/http.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "updater/updater.hpp"

namespace dv::updater {
namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by perform and on_data for one transfer: max_bytes 0 means no cap, and the two
// flags tell perform which way on_data stopped the transfer.
struct Sink {
    std::function<bool(const char*, std::size_t)> write;
    std::size_t max_bytes = 0;
    std::size_t received = 0;
    bool too_large = false;
    bool write_failed = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Returning a count other than n makes libcurl end the transfer with CURLE_WRITE_ERROR. With
    // max_bytes 1000 and 900 received, a 200-byte chunk makes 1100, so the whole chunk is refused
    // and none of it is written.
    if (sink->max_bytes != 0 && sink->received + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->received += n;
    if (!sink->write(data, n)) {
        sink->write_failed = true;
        return 0;
    }
    return n;
}

// Watches a transfer's progress against its pace; libcurl calls it at least
// once a second, data or not.
struct PaceWatch {
    using Clock = std::chrono::steady_clock;
    Pace pace;
    Clock::time_point start = Clock::now();
    Clock::time_point last_data = start;
    curl_off_t received = 0;
    // Set when a check fails and never reset. The rate check runs after the stall check, so a
    // transfer that is both stalled and too slow is reported as too slow.
    enum class Broken { no, stalled, too_slow } broken = Broken::no;

    bool keep_going(curl_off_t now_received) {
        const auto now = Clock::now();
        if (now_received != received) {
            received = now_received;
            last_data = now;
        }
        // Stalled: no new byte for pace.stall since the received count last changed, or since the
        // start.
        if (pace.stall.count() > 0 && now - last_data >= pace.stall) broken = Broken::stalled;
        // Too slow: after pace.grace, the bytes due grow at min_bytes_per_second. With a grace of
        // 10 s and 1024 B/s, 5120 bytes are due at 15 s, so 4000 received breaks the transfer.
        const auto late = now - start - pace.grace;
        if (pace.min_bytes_per_second > 0 && late.count() > 0) {
            const double due = std::chrono::duration<double>(late).count() *
                               static_cast<double>(pace.min_bytes_per_second);
            if (static_cast<double>(received) < due) broken = Broken::too_slow;
        }
        return broken == Broken::no;
    }
};

int on_progress(void* user, curl_off_t, curl_off_t now_received, curl_off_t, curl_off_t) {
    // A non-zero return aborts the transfer, and perform then sees CURLE_ABORTED_BY_CALLBACK.
    return static_cast<PaceWatch*>(user)->keep_going(now_received) ? 0 : 1;
}

std::string seconds_text(std::chrono::milliseconds d) {
    // Truncates to whole seconds: 1500 ms reads "1 s".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

std::string with_detail(std::string text, const char* detail) {
    if (detail != nullptr && *detail != '\0') {
        text += " : ";
        text += detail;
    }
    return text;
}

std::expected<void, std::string> perform(const std::string& url, const FetchOptions& options,
                                         Sink& sink) {
    if (auto ok = require_https(url); !ok) return ok;
    global_init();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("Initialisation du client HTTPS impossible"));
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    static const std::string agent = "Donnevale/" + std::string(app_version);

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM
    // Both the first request and every redirect target must use https, with at most five
    // redirects.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With this option, an HTTP status of 400 or more ends the transfer as
    // CURLE_HTTP_RETURNED_ERROR.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    // A zero timeout sets neither limit; otherwise connecting gets the timeout or 30 s, whichever
    // is shorter.
    if (options.timeout.count() > 0) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
        auto connect = std::min(options.timeout, std::chrono::milliseconds(30000));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    }
    PaceWatch watch{.pace = options.pace};
    // The progress callback is installed only when the pace asks for a check, and NOPROGRESS must
    // be cleared for libcurl to call it.
    if (options.pace.stall.count() > 0 || options.pace.min_bytes_per_second > 0) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
    }
    // libcurl's own size limit reports CURLE_FILESIZE_EXCEEDED. The sink also counts the delivered
    // bytes against the same cap, which replaces any cap the sink held before.
    if (options.max_bytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    sink.max_bytes = options.max_bytes;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    switch (rc) {
        case CURLE_OK:
            // Success still needs exactly 200, so a 204, or a 3xx left after redirects, is
            // reported as unexpected.
            if (status != 200)
                return std::unexpected("Réponse inattendue du serveur de mise à jour (HTTP " +
                                       std::to_string(status) + ")");
            return {};
        case CURLE_HTTP_RETURNED_ERROR:
            return std::unexpected("Le serveur de mise à jour a répondu HTTP " +
                                   std::to_string(status));
        case CURLE_OPERATION_TIMEDOUT:
            return std::unexpected(
                with_detail("Délai dépassé en contactant le serveur de mise à jour", errbuf));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return std::unexpected(
                with_detail("Serveur de mise à jour injoignable (hors ligne ?)", errbuf));
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return std::unexpected(
                with_detail("Certificat du serveur de mise à jour refusé", errbuf));
        case CURLE_UNSUPPORTED_PROTOCOL:
            return std::unexpected(with_detail("Adresse refusée : seul https est accepté", errbuf));
        case CURLE_PARTIAL_FILE:
            return std::unexpected(with_detail("Téléchargement incomplet", errbuf));
        case CURLE_ABORTED_BY_CALLBACK:
            if (watch.broken == PaceWatch::Broken::stalled)
                return std::unexpected("Téléchargement interrompu : rien reçu depuis " +
                                       seconds_text(options.pace.stall));
            // The rate is shown in whole Kio/s, so 1536 B/s reads as 1 Kio/s.
            return std::unexpected("Téléchargement trop lent : moins de " +
                                   std::to_string(options.pace.min_bytes_per_second / 1024) +
                                   " Kio/s");
        case CURLE_FILESIZE_EXCEEDED:
            return std::unexpected(std::string("Fichier de mise à jour trop volumineux"));
        case CURLE_WRITE_ERROR:
            if (sink.too_large)
                return std::unexpected(std::string("Fichier de mise à jour trop volumineux"));
            if (sink.write_failed)
                return std::unexpected(std::string("Écriture du fichier téléchargé impossible"));
            // A write error that the sink did not flag falls through to the generic message.
            [[fallthrough]];
        default:
            // The generic message uses libcurl's detailed text when it wrote one, else the code's
            // standard description.
            return std::unexpected(
                with_detail("Échec de l'échange avec le serveur de mise à jour",
                            errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc)));
    }
}

}  // namespace

// Parses the URL with libcurl's URL API. It is accepted only when it parses, its scheme is exactly
// "https" and its host is not empty; the refusal quotes the URL given.
std::expected<void, std::string> require_https(std::string_view url) {
    global_init();
    std::unique_ptr<CURLU, UrlFree> u(curl_url());
    std::string text(url);
    const std::string refused = "Adresse refusée : seul https est accepté (" + text + ")";
    if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::unexpected(refused);
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
              std::string_view(scheme) == "https" && *host != '\0';
    curl_free(scheme);
    curl_free(host);
    if (!ok) return std::unexpected(refused);
    return {};
}

std::expected<std::string, std::string> fetch_text(const std::string& url,
                                                   const FetchOptions& options) {
    std::string body;
    Sink sink;
    // The body grows in memory and is returned only on success; a failed transfer discards what
    // was received.
    sink.write = [&body](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
    };
    if (auto ok = perform(url, options, sink); !ok) return std::unexpected(ok.error());
    return body;
}

std::expected<void, std::string> fetch_to_fd(const std::string& url, const FetchOptions& options,
                                             int fd) {
    Sink sink;
    sink.write = [fd](const char* data, std::size_t n) {
        // Loops until the whole chunk is written, since write may take only part of it. EINTR
        // retries; any other error or a zero-byte write fails the sink and so the transfer, and
        // the bytes already written stay in the file.
        while (n > 0) {
            ssize_t w = ::write(fd, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    return perform(url, options, sink);
}

}  // namespace dv::updater
