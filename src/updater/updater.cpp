/*
 * Implements the two blocking steps of an update. check fetches and parses the manifest, and
 * returns an Update only when it offers a version of higher precedence than the program's.
 * download_and_install takes that Update, downloads the installer to a temporary file, verifies
 * its minisign signature and spawns it. TempFile ties the download to the function's scope, so
 * every early return removes the file. Both steps refuse any non-https address before going
 * online.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "os/fd.hpp"
#include "updater/http.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/semver.hpp"

extern char** environ;

namespace dv::updater {
namespace {

// These caps, 1 MiB for the manifest and 1 GiB for the installer, become FetchOptions::max_bytes.
constexpr std::size_t max_manifest_bytes = 1 << 20;
constexpr std::size_t max_installer_bytes = std::size_t{1} << 30;

// The downloaded file, open for writing: removed unless the installer was started
// from it.
class TempFile {
  public:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!keep_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close() == 0; }
    void keep() { keep_ = true; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    os::UniqueFd fd_;
    bool keep_ = false;
};

// The order is the configured folder, then $TMPDIR, then /tmp; an empty TMPDIR counts as unset.
std::string download_folder(const Config& config) {
    if (!config.download_dir.empty()) return config.download_dir;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

}  // namespace

// Builds "os-arch" from compile-time macros, e.g. "linux-x86_64" on an x86-64 Linux build, to
// match a key of the manifest's platforms object.
std::string Config::current_platform() {
#if defined(_WIN32)
    std::string os = "windows";
#elif defined(__APPLE__)
    std::string os = "darwin";
#else
    std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return os + "-i686";
#elif defined(__arm__)
    return os + "-armv7";
#else
    return os + "-unknown";
#endif
}

std::expected<std::optional<Update>, std::string> check(const Config& config,
                                                        std::chrono::milliseconds timeout) {
    auto current = parse_semver(config.current_version);
    if (!current)
        return std::unexpected("Version du programme illisible : " + config.current_version);
    if (auto ok = require_https(config.endpoint); !ok) return std::unexpected(ok.error());
    // Zero means "no limit" to the fetch, so a zero or negative timeout is raised to 1 ms instead
    // of removing the bound.
    if (timeout.count() <= 0) timeout = std::chrono::milliseconds(1);

    FetchOptions options;
    options.timeout = timeout;
    options.ca_file = config.ca_file;
    options.max_bytes = max_manifest_bytes;
    auto text = fetch_text(config.endpoint, options);
    if (!text) return std::unexpected(text.error());

    auto manifest = parse_manifest(*text, config.platform);
    if (!manifest) return std::unexpected(manifest.error());
    auto offered = parse_semver(manifest->version);  // checked by parse_manifest
    // An equal or older offer means no update, not an error, even when the manifest has no entry
    // for this platform.
    if (!offered || precedence(*offered, *current) != std::strong_ordering::greater)
        return std::optional<Update>{};
    if (!manifest->installer)
        return std::unexpected("Manifeste de mise à jour invalide : aucun installateur pour " +
                               config.platform);
    // This address comes from the manifest, so it is refused here already, before any Update names
    // it.
    if (auto ok = require_https(manifest->installer->url); !ok) return std::unexpected(ok.error());

    Update update;
    update.version = manifest->version;
    update.current_version = config.current_version;
    update.notes = manifest->notes;
    update.date = manifest->pub_date;
    update.url = manifest->installer->url;
    update.signature = manifest->installer->signature;
    return std::optional<Update>{std::move(update)};
}

std::expected<InstallStarted, std::string> download_and_install(const Config& config,
                                                                const Update& update,
                                                                const DownloadLimits& limits) {
    // Everything that needs no network is checked first.
    auto key = parse_public_key(config.pubkey);
    if (!key) return std::unexpected(key.error());
    auto sig_file = base64_decode(update.signature);
    if (!sig_file) return std::unexpected(std::string("Signature de la mise à jour illisible"));
    auto sig = parse_signature(
        std::string_view(reinterpret_cast<const char*>(sig_file->data()), sig_file->size()));
    if (!sig) return std::unexpected(sig.error());
    if (auto ok = require_https(update.url); !ok) return std::unexpected(ok.error());

    // mkostemp replaces the six X's in place, so pattern then holds the real path for TempFile.
    // O_CLOEXEC keeps this descriptor out of the spawned installer.
    std::string pattern = download_folder(config) + "/donnevale-update-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected("Création du fichier temporaire impossible : " +
                               std::string(std::strerror(errno)));
    TempFile file(pattern, fd);

    FetchOptions options;
    options.timeout = limits.ceiling;
    options.ca_file = config.ca_file;
    options.max_bytes = max_installer_bytes;
    // The pace fields map one to one, and ceiling becomes the whole-transfer timeout.
    options.pace = {limits.stall, limits.grace, limits.min_bytes_per_second};
    if (auto ok = fetch_to_fd(update.url, options, file.fd()); !ok)
        return std::unexpected(ok.error());
    // The installer cannot be executed while a writable descriptor is open.
    if (!file.close())
        return std::unexpected(std::string("Écriture du fichier téléchargé impossible"));

    // Verification reopens the file by its path after the close, so it checks the bytes as they
    // are on disk.
    if (auto ok = verify_file(*key, *sig, file.path()); !ok) return std::unexpected(ok.error());
    // S_IRWXU gives the owner alone read, write and execute.
    if (::chmod(file.path().c_str(), S_IRWXU) != 0)
        return std::unexpected("Installateur non exécutable : " +
                               std::string(std::strerror(errno)));

    // Its own session, so that it outlives the program that ends now.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Signals the program ignores (a file-size limit's) are the installer's own again.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The sigdefault set above takes effect only because POSIX_SPAWN_SETSIGDEF is among these
    // flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    std::string argv0 = file.path();
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, file.path().c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0)
        return std::unexpected("Lancement de l'installateur impossible : " +
                               std::string(std::strerror(rc)));
    // This is reached only once the installer runs, so only then does the file survive TempFile's
    // destructor.
    file.keep();
    return InstallStarted{pid, 0};
}

}  // namespace dv::updater
