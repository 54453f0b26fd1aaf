// A small HTTPS server on 127.0.0.1 for the updater tests: a fresh
// self-signed certificate (written as the client's trust anchor), one thread
// per connection, canned replies chosen by path. It stops in its destructor
// and a stalled reply never holds on for more than a few seconds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dv::test {

// The canned answer for one path. Normal mode sends the status, headers and whole body in a single
// write.
struct Reply {
    // hang: never answers; truncated: declares more than it sends; stall: sends the
    // head and half the body, then nothing; trickle: the body one byte every 200 ms.
    enum class Mode { normal, hang, truncated, stall, trickle };
    Reply() = default;
    Reply(int status, std::string body, std::string location = {}, Mode mode = Mode::normal)
        : status(status), body(std::move(body)), location(std::move(location)), mode(mode) {}
    int status = 200;
    std::string body;
    std::string location;  // sent as Location when not empty
    Mode mode = Mode::normal;
};

class HttpsServer {
  public:
    // Order matters: the certificate and TLS context exist before the acceptor thread starts,
    // because that thread uses ctx_ as soon as a client connects.
    explicit HttpsServer(const std::filesystem::path& dir) {
        std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
        make_certificate(dir / "test-ca.pem");
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname then reads back the chosen one,
        // which url() and port() report.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 ||
            ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 16) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("test server: cannot listen");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // stopping_ is set under the mutex so that every waiting predicate sees it, and notify_all
    // cuts short the hang, stall and trickle waits. The acceptor is joined before the connection
    // threads because it is the only one that appends to connections_.
    ~HttpsServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listen_fd_);
        SSL_CTX_free(ctx_);
    }

    // A second route for the same path replaces the first one; requests already being answered
    // keep the reply they copied.
    void route(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }

    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }
    const std::string& ca_file() const { return ca_file_; }

    // Returns a copy, taken under the lock, of every request path in arrival order, including
    // those that got the 404.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

  private:
    struct Free {
        void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
        void operator()(X509* p) const { X509_free(p); }
    };

    // Subject and issuer are the same certificate, so the extensions describe a self-signed one.
    // X509_add_ext keeps its own copy, which is why ext is freed here.
    static void add_ext(X509* cert, int nid, const char* value) {
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        if (ext == nullptr) throw std::runtime_error("test server: bad extension");
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    void make_certificate(const std::filesystem::path& pem) {
        std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
        std::unique_ptr<X509, Free> cert(X509_new());
        if (!key || !cert) throw std::runtime_error("test server: no key");
        X509_set_version(cert.get(), 2);
        // The clock count is masked to 31 bits, so the serial always fits a non-negative long.
        ASN1_INTEGER_set(
            X509_get_serialNumber(cert.get()),
            static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() &
                              0x7fffffff));
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("updater test"), -1, -1,
                                   0);
        X509_set_issuer_name(cert.get(), name);
        add_ext(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
        add_ext(cert.get(), NID_subject_key_identifier, "hash");
        add_ext(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
            throw std::runtime_error("test server: cannot sign");

        ca_file_ = pem.string();
        FILE* f = std::fopen(ca_file_.c_str(), "w");
        if (f == nullptr) throw std::runtime_error("test server: cannot write certificate");
        PEM_write_X509(f, cert.get());
        std::fclose(f);

        ctx_ = SSL_CTX_new(TLS_server_method());
        if (ctx_ == nullptr || SSL_CTX_use_certificate(ctx_, cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx_, key.get()) != 1)
            throw std::runtime_error("test server: bad TLS context");
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Polling with a 50 ms timeout means stopping() is checked at least that often, even when no
    // client ever connects.
    void accept_loop() {
        while (!stopping()) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            // The 5-second receive and send timeouts make SSL_read and SSL_write in a connection
            // thread give up on a silent client, so the destructor's joins can finish.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Shutdown, free and close run even when the handshake fails, so each connection gives back
    // its descriptor.
    void serve(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) answer(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
    }

    void answer(SSL* ssl) {
        std::string request;
        char buf[4096];
        // Reads only up to the blank line that ends the headers, or 64 KiB at most; any request
        // body is ignored. A read failure drops the connection without recording the path.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // The request target is taken whole, query included. For example, "GET /v.json?x=1
        // HTTP/1.1" gives sp1 = 3, sp2 = 15 and path "/v.json?x=1". Routes must therefore match it
        // exactly.
        auto first = request.substr(0, request.find("\r\n"));
        auto sp1 = first.find(' ');
        auto sp2 = first.find(' ', sp1 + 1);
        std::string path = sp1 == std::string::npos ? "" : first.substr(sp1 + 1, sp2 - sp1 - 1);

        // An unrouted path gets 404; the reply is copied under the lock so it can be sent after
        // the lock is released.
        Reply reply{404, "not found", "", Reply::Mode::normal};
        {
            std::lock_guard lock(mutex_);
            requested_.push_back(path);
            if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
        }
        if (reply.mode == Reply::Mode::hang) {
            // Never answers; the client gives up first.
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_; });
            return;
        }
        // Truncated mode declares 1000 more bytes than it sends and then closes. For example, a
        // 10-byte body is announced as Content-Length 1010.
        std::size_t declared =
            reply.body.size() + (reply.mode == Reply::Mode::truncated ? 1000 : 0);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n" +
                           "Content-Length: " + std::to_string(declared) + "\r\n" +
                           "Connection: close\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        head += "\r\n";
        // Stall sends the head and the first half of the body (5 of 10 bytes), waits up to 10 s or
        // until the server stops, then returns. Trickle sends the head alone, then one byte after
        // each 200 ms wait.
        if (reply.mode == Reply::Mode::stall || reply.mode == Reply::Mode::trickle) {
            const bool trickle = reply.mode == Reply::Mode::trickle;
            std::string first = head + reply.body.substr(0, trickle ? 0 : reply.body.size() / 2);
            SSL_write(ssl, first.data(), static_cast<int>(first.size()));
            for (std::size_t i = 0; i < reply.body.size(); ++i) {
                std::unique_lock lock(mutex_);
                const auto wait =
                    trickle ? std::chrono::milliseconds(200) : std::chrono::seconds(10);
                // wait_for returns true once stopping_ is set, which ends a trickle early. In
                // stall mode, !trickle always ends the loop after this first wait.
                if (wake_.wait_for(lock, wait, [this] { return stopping_; }) || !trickle) return;
                // The lock is released before writing, so route(), requested() and the destructor
                // are not blocked while a byte goes out.
                lock.unlock();
                if (SSL_write(ssl, &reply.body[i], 1) <= 0) return;  // the client gave up
            }
            return;
        }
        std::string all = head + reply.body;
        SSL_write(ssl, all.data(), static_cast<int>(all.size()));
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::string ca_file_;
    SSL_CTX* ctx_ = nullptr;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_ and read by the acceptor, by every wait predicate, and through stopping().
    bool stopping_ = false;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> requested_;
};

}  // namespace dv::test
