/*
 * Exercises the updater end to end against a local HTTPS test server. check fetches a manifest,
 * validates it and decides whether an update is offered. download_and_install fetches the
 * installer, verifies its signature and starts it. config_from_settings builds a Config from
 * settings text. The fixture points a Config at the server with a test key and CA file. Each test
 * routes replies on the server, calls the updater, then inspects the result, the paths the server
 * received, a marker file and the download folder. Errors are matched by substrings of their text,
 * so those texts are part of what is tested.
 */
#include "updater/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/https_server.hpp"
#include "updater/test_util.hpp"

namespace dv::updater {
namespace {

using namespace std::chrono_literals;
using test::base64_encode;
using test::fixture;
using test::read_file;
using test::Reply;
using ::testing::HasSubstr;

constexpr auto manifest_path = "/updates/latest.json";
constexpr auto installer_path = "/downloads/installer.sh";

// Offers version with one entry for platform and a second, fixed windows entry, so the lookup must
// pick the entry matching the configured platform. notes and pub_date are fixed here and are
// checked by OffersANewerVersionWithItsDetails.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature, const std::string& platform = "linux-x86_64") {
    return R"({"version":")" + version +
           R"(","notes":"Corrections diverses","pub_date":"2026-12-01T10:00:00Z",)" +
           R"("platforms":{")" + platform + R"(":{"url":")" + url + R"(","signature":")" +
           signature +
           R"("},"windows-x86_64":{"url":"https://example.invalid/setup.exe","signature":"x"}}})";
}

class UpdaterTest : public ::testing::Test {
  protected:
    // dir is declared before server and is therefore built first, which lets the server take its
    // folder in the initializer list. The marker path is exported in the environment that the
    // started installer inherits, and tests judge whether the installer ran by that file.
    UpdaterTest() : server(dir.path()) {
        std::filesystem::create_directory(downloads());
        config.endpoint = server.url(manifest_path);
        config.pubkey = base64_encode(read_file(fixture("test-key-a.pub")));
        config.current_version = "1.2.3";
        config.platform = "linux-x86_64";
        config.ca_file = server.ca_file();
        config.download_dir = downloads().string();
        ::setenv("DV_UPDATER_TEST_MARKER", marker().c_str(), 1);
        // A proxy of the surroundings must not stand between us and the test server.
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
    }

    std::filesystem::path downloads() const { return dir.path() / "downloads"; }
    std::filesystem::path marker() const { return dir.path() / "installed.marker"; }
    // is_empty throws when the folder is missing, so this check also fails if the download folder
    // itself was removed.
    bool downloads_empty() const { return std::filesystem::is_empty(downloads()); }

    // The manifest carries a whole signature file Base64-encoded, so the fixture file is encoded
    // in one piece.
    std::string signature_of(const char* name) { return base64_encode(read_file(fixture(name))); }

    // Serves the stand-in installer and a manifest offering it as `version`.
    void offer(const std::string& version, const char* sig = "installer.sh.minisig",
               Reply installer = Reply{200, read_file(fixture("installer.sh"))}) {
        // Table tests call offer once per row, and each call routes both the manifest and the
        // installer paths again.
        server.route(manifest_path,
                     Reply{200, manifest(version, server.url(installer_path), signature_of(sig))});
        server.route(installer_path, std::move(installer));
    }

    // check yields either an error or an optional Update, hence the double dereference. When
    // nothing is offered, the failure is recorded and a default Update is returned, so the caller
    // still runs to the end.
    Update offered() {
        auto found = check(config, 3000ms);
        EXPECT_TRUE(found) << found.error();
        EXPECT_TRUE(found && *found);
        return found && *found ? **found : Update{};
    }

    test::TempDir dir;
    test::HttpsServer server;
    Config config;
};

// requested() holding only the manifest path shows that check never fetches the installer.
// to_json_text writes notes under "body" and the current version as "currentVersion", and leaves
// out url and signature.
TEST_F(UpdaterTest, OffersANewerVersionWithItsDetails) {
    offer("1.3.0");
    auto update = offered();
    EXPECT_EQ(update.version, "1.3.0");
    EXPECT_EQ(update.current_version, "1.2.3");
    EXPECT_EQ(update.notes, "Corrections diverses");
    EXPECT_EQ(update.date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(update.url, server.url(installer_path));
    EXPECT_EQ(server.requested(), std::vector<std::string>{manifest_path});
    EXPECT_EQ(to_json_text(update),
              R"({"version":"1.3.0","currentVersion":"1.2.3",)"
              R"("date":"2026-12-01T10:00:00Z","body":"Corrections diverses"})");
}

TEST_F(UpdaterTest, NotesAndDateMayBeAbsent) {
    // A null notes and an absent pub_date both leave their optionals empty, and to_json_text
    // writes each as JSON null. The url here is never fetched.
    server.route(manifest_path,
                 Reply{200, R"({"version":"2.0.0","notes":null,"platforms":{"linux-x86_64":)"
                            R"({"url":"https://127.0.0.1/i","signature":"s"}}})"});
    auto update = offered();
    EXPECT_FALSE(update.notes);
    EXPECT_FALSE(update.date);
    EXPECT_EQ(to_json_text(update),
              R"({"version":"2.0.0","currentVersion":"1.2.3","date":null,"body":null})");
}

// "older, no entry for us" succeeds with nothing offered, while "newer, no entry for us" fails. So
// a missing platform entry only matters once the version is newer. A pre-release of the current
// version sorts lower and build metadata is ignored, so neither of them is offered.
TEST_F(UpdaterTest, CheckAnswersNothingOrAnErrorByManifest) {
    const std::string sig = "c2ln";
    const std::string https = server.url(installer_path);
    struct Case {
        const char* what;
        Reply reply;
        const char* error;  // nullptr: no update offered
    };
    const std::vector<Case> cases = {
        {"same version", {200, manifest("1.2.3", https, sig)}, nullptr},
        {"older version", {200, manifest("1.2.2", https, sig)}, nullptr},
        {"pre-release of ours", {200, manifest("1.2.3-rc.1", https, sig)}, nullptr},
        {"same version, other build", {200, manifest("1.2.3+7", https, sig)}, nullptr},
        {"older, no entry for us", {200, manifest("1.0.0", https, sig, "linux-riscv64")}, nullptr},
        {"not JSON", {200, "<html>maintenance</html>"}, "Manifeste de mise à jour invalide"},
        {"empty body", {200, ""}, "Manifeste de mise à jour invalide"},
        {"not an object", {200, R"(["1.3.0"])"}, "un objet JSON est attendu"},
        {"no version", {200, R"({"platforms":{}})"}, "« version »"},
        {"version not semantic", {200, manifest("1.3", https, sig)}, "version « 1.3 » illisible"},
        {"notes not a text", {200, R"({"version":"1.3.0","notes":3,"platforms":{}})"}, "« notes »"},
        {"no platforms", {200, R"({"version":"1.3.0"})"}, "« platforms »"},
        {"newer, no entry for us",
         {200, manifest("1.3.0", https, sig, "linux-riscv64")},
         "aucun installateur pour linux-x86_64"},
        {"entry without url",
         {200, R"({"version":"1.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})"},
         "« url »"},
        {"entry without signature",
         {200, R"({"version":"1.3.0","platforms":{"linux-x86_64":{"url":"https://h/i"}}})"},
         "« signature »"},
        {"installer over http",
         {200, manifest("1.3.0", "http://127.0.0.1/setup", sig)},
         "seul https est accepté"},
        {"installer over file",
         {200, manifest("1.3.0", "file:///tmp/setup", sig)},
         "seul https est accepté"},
        {"not found", {404, "absent"}, "HTTP 404"},
        {"server error", {500, "oops"}, "HTTP 500"},
        {"no content", {204, ""}, "HTTP 204"},
        {"redirected to http",
         {302, "", "http://127.0.0.1:1/updates/latest.json"},
         "seul https est accepté"},
        {"truncated",
         {200, manifest("1.3.0", https, sig), "", Reply::Mode::truncated},
         "Téléchargement incomplet"},
    };
    for (const auto& c : cases) {
        // The one manifest path is routed again for each row, so each check sees only that row's
        // reply.
        server.route(manifest_path, c.reply);
        auto found = check(config, 3000ms);
        if (c.error == nullptr) {
            ASSERT_TRUE(found) << c.what << ": " << found.error();
            EXPECT_FALSE(*found) << c.what;
        } else {
            ASSERT_FALSE(found) << c.what;
            EXPECT_THAT(found.error(), HasSubstr(c.error)) << c.what;
        }
    }
}

TEST_F(UpdaterTest, CheckFollowsAnHttpsRedirect) {
    // A redirect to another https path on the same server is followed, and the offer comes from
    // the final reply. The http-redirect rows show that the scheme of the target is checked as
    // well.
    server.route(manifest_path, Reply{301, "", server.url("/moved.json")});
    server.route("/moved.json", Reply{200, manifest("1.4.0", server.url(installer_path), "c2ln")});
    EXPECT_EQ(offered().version, "1.4.0");
}

TEST_F(UpdaterTest, CheckGivesUpWithinTheTimeOut) {
    // In hang mode the server keeps the request open without answering. The check must end with a
    // time-out error.
    server.route(manifest_path, Reply{200, "", "", Reply::Mode::hang});
    auto start = std::chrono::steady_clock::now();
    auto found = check(config, 500ms);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), HasSubstr("Délai dépassé"));
    EXPECT_LT(elapsed, 5s);  // loose: only shows that the time-out bounds the check
}

TEST_F(UpdaterTest, CheckRefusesAnEndpointOnAnotherScheme) {
    for (auto scheme : {"http", "ftp", "file"}) {
        config.endpoint =
            std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + manifest_path;
        auto found = check(config, 1000ms);
        ASSERT_FALSE(found) << scheme;
        EXPECT_THAT(found.error(), HasSubstr("seul https est accepté")) << scheme;
    }
    // An empty request list shows that no request reached the test server for any of the refused
    // schemes.
    EXPECT_TRUE(server.requested().empty());
}

TEST_F(UpdaterTest, CheckFailsWithoutAServer) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        // The inner server and its folder are destroyed on leaving the block, which frees the
        // port, so the check meets a connection failure.
        test::TempDir other;
        test::HttpsServer gone(other.path());
        port = gone.port();
    }
    config.endpoint = "https://127.0.0.1:" + std::to_string(port) + manifest_path;
    auto found = check(config, 2000ms);
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), HasSubstr("injoignable"));
}

TEST_F(UpdaterTest, CheckRefusesAnUntrustedCertificate) {
    offer("1.3.0");
    // A public key file holds no certificate, so this CA file trusts nothing; only the failure is
    // asserted here, not its text.
    config.ca_file = fixture("test-key-a.pub").string();  // trusts nothing
    auto found = check(config, 3000ms);
    ASSERT_FALSE(found);
    config.ca_file.clear();  // the system store does not know our test certificate
    found = check(config, 3000ms);
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), HasSubstr("Certificat du serveur de mise à jour refusé"));
}

TEST_F(UpdaterTest, CheckRefusesAnUnreadableOwnVersion) {
    offer("1.3.0");
    // "1.2" has no patch number, so the program's own version fails to parse even though the
    // manifest is valid.
    config.current_version = "1.2";
    auto found = check(config, 3000ms);
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), HasSubstr("Version du programme illisible"));
}

TEST_F(UpdaterTest, InstallsAVerifiedUpdateAndAsksForExitZero) {
    // Both signature fixtures must verify with key a. The marker is removed first so that each
    // round proves its own run. exit_code is the code the caller is asked to exit with, and
    // waitpid both reaps the started installer and confirms it exited with status 0.
    for (auto sig : {"installer.sh.minisig", "installer.sh.legacy.minisig"}) {
        std::filesystem::remove(marker());
        offer("1.3.0", sig);
        auto started = download_and_install(config, offered());
        ASSERT_TRUE(started) << sig << ": " << started.error();
        EXPECT_EQ(started->exit_code, 0);
        int status = -1;
        ASSERT_EQ(::waitpid(started->pid, &status, 0), started->pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig;
        EXPECT_EQ(read_file(marker()), "installed\n") << sig;
    }
}

// Each refusal must leave no marker, so nothing ran, and an empty download folder, so no partial
// or rejected file remains. The rows fail at different stages: content mismatch, wrong signing
// key, short body, HTTP error and redirect to http.
TEST_F(UpdaterTest, RunsNothingAndKeepsNoFileWhenTheDownloadIsRefused) {
    auto installer = read_file(fixture("installer.sh"));
    struct Case {
        const char* what;
        const char* sig;
        Reply served;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"altered installer",
         "installer.sh.minisig",
         {200, installer + "rm -rf ~\n"},
         "ne correspond pas"},
        {"signed by another key", "installer.sh.key-b.minisig", {200, installer}, "autre clé"},
        {"truncated download",
         "installer.sh.minisig",
         {200, installer.substr(0, 20), "", Reply::Mode::truncated},
         "Téléchargement incomplet"},
        {"installer not found", "installer.sh.minisig", {404, "absent"}, "HTTP 404"},
        {"installer redirected to http",
         "installer.sh.minisig",
         {302, "", "http://127.0.0.1:1/installer.sh"},
         "seul https est accepté"},
    };
    for (const auto& c : cases) {
        offer("1.3.0", c.sig, c.served);
        auto started = download_and_install(config, offered());
        ASSERT_FALSE(started) << c.what;
        EXPECT_THAT(started.error(), HasSubstr(c.error)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(marker())) << c.what;
        EXPECT_TRUE(downloads_empty()) << c.what;
    }
}

// A download that stops coming, or comes too slowly for its size, is given up
// on its own bounds, whatever the whole-download ceiling.
TEST_F(UpdaterTest, GivesUpADownloadThatStallsOrTrickles) {
    // The extra 100000 bytes make the body long enough for the stall and trickle modes to take
    // effect before it ends. The 10-minute ceiling is far beyond the test, so only the stall and
    // rate bounds can end the download.
    const std::string installer = read_file(fixture("installer.sh")) + std::string(100000, '#');
    const DownloadLimits limits{
        .stall = 1s, .grace = 1s, .min_bytes_per_second = 1024, .ceiling = 10min};
    struct Case {
        const char* what;
        Reply::Mode mode;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"nothing after the first half", Reply::Mode::stall, "rien reçu depuis 1 s"},
        {"five bytes a second", Reply::Mode::trickle,
         "Téléchargement trop lent : moins de 1 Kio/s"},
    };
    for (const auto& c : cases) {
        offer("1.3.0", "installer.sh.minisig", Reply{200, installer, "", c.mode});
        // The limits are passed explicitly here; the other tests use whatever defaults
        // download_and_install has.
        auto started = download_and_install(config, offered(), limits);
        ASSERT_FALSE(started) << c.what;
        EXPECT_THAT(started.error(), HasSubstr(c.error)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(marker())) << c.what;
        EXPECT_TRUE(downloads_empty()) << c.what;
    }
}

TEST_F(UpdaterTest, RefusesBeforeDownloadingWhatCannotBeChecked) {
    offer("1.3.0");
    Update good = offered();
    // Every case below must be refused without a single request to the server, which is checked by
    // comparing this count afterwards. Each bad Update is a copy of a real offer with one field
    // changed.
    auto before = server.requested().size();

    Update http = good;
    http.url = "http://127.0.0.1:" + std::to_string(server.port()) + installer_path;
    Update garbled = good;
    garbled.signature = "pas une signature";
    Update not_minisig = good;
    not_minisig.signature = base64_encode("hello\n");
    Config bad_key = config;
    bad_key.pubkey = base64_encode("untrusted comment: x\nRWQ=\n");

    // Case holds references. The referred objects outlive the loop, so the references stay valid.
    struct Case {
        const char* what;
        const Config& config;
        const Update& update;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"installer over http", config, http, "seul https est accepté"},
        {"signature not Base64", config, garbled, "Signature de la mise à jour illisible"},
        {"signature not minisign", config, not_minisig, "Signature de la mise à jour illisible"},
        {"bad configured key", bad_key, good, "Clé publique de mise à jour invalide"},
    };
    for (const auto& c : cases) {
        auto started = download_and_install(c.config, c.update);
        ASSERT_FALSE(started) << c.what;
        EXPECT_THAT(started.error(), HasSubstr(c.error)) << c.what;
    }
    EXPECT_EQ(server.requested().size(), before);
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_TRUE(downloads_empty());
}

TEST(UpdaterSettings, ReadsTheConfiguredEndpointAndKey) {
    // The settings must name exactly one https endpoint and a valid key. current_version comes
    // from app_version, not from the settings text, and ca_file stays empty, so the system store
    // is used. Every bad row must report the same settings error prefix.
    const std::string key(product_public_key);
    auto config = config_from_settings(
        R"({"endpoints":["https://donnevale.fr/updates/latest.json"],"pubkey":")" + key + R"("})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->endpoint, "https://donnevale.fr/updates/latest.json");
    EXPECT_EQ(config->pubkey, key);
    EXPECT_EQ(config->current_version, app_version);
    EXPECT_TRUE(config->ca_file.empty());

    const std::vector<std::pair<const char*, std::string>> bad = {
        {"not JSON", "{"},
        {"no endpoint", R"({"endpoints":[],"pubkey":")" + key + R"("})"},
        {"two endpoints",
         R"({"endpoints":["https://a/updates/latest.json","https://b/updates/latest.json"],"pubkey":")" +
             key + R"("})"},
        {"http endpoint",
         R"({"endpoints":["http://a/updates/latest.json"],"pubkey":")" + key + R"("})"},
        {"no key", R"({"endpoints":["https://a/updates/latest.json"]})"},
        {"bad key", R"({"endpoints":["https://a/updates/latest.json"],"pubkey":"AAAA"})"},
    };
    for (const auto& [what, text] : bad) {
        auto c = config_from_settings(text);
        ASSERT_FALSE(c) << what;
        EXPECT_THAT(c.error(), HasSubstr("Réglages du programme de mise à jour invalides")) << what;
    }
}

TEST(UpdaterSettings, DefaultsAreTheProductsOwn) {
    // A default-built Config already holds the product endpoint, key, app version and
    // Config::current_platform(), so tests only override what they need.
    Config config;
    EXPECT_EQ(config.endpoint, product_endpoint);
    EXPECT_TRUE(config.endpoint.ends_with("/updates/latest.json"));
    EXPECT_EQ(config.pubkey, product_public_key);
    EXPECT_EQ(config.current_version, app_version);
    EXPECT_EQ(config.platform, Config::current_platform());
}

}  // namespace
}  // namespace dv::updater
