/*
 * Runs Updater against a loopback HTTPS server that uses a test certificate, with two minisign key
 * pairs made once per suite. Each test copies the running test binary to dir/app/norvex as the
 * installed program and writes a small shell script as the package. check() fetches the feed and
 * remembers its offer. downloadAndInstall needs that offer's version: it downloads through the
 * download directory, checks the signature against settings().publicKey and the version named in
 * the trusted comment, and only then replaces the executable. Every refused install must leave the
 * executable byte-identical, with nothing else in the app directory and no download left. Run-time
 * environment overrides and the DownloadEvent JSON form are covered too.
 */
#include "updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <numeric>

#include "loopback_http_server.hpp"
#include "minisign_tool.hpp"
#include "process_launch.hpp"
#include "test_support.hpp"

using namespace norvex::services;
using namespace norvex::services::testing;
using Server = LoopbackHttpServer;

namespace {

// The package is a script that writes a line containing its first argument to the file named by
// its second, so running the installed file proves it was replaced.
constexpr char kNewVersionScript[] = "#!/bin/sh\necho \"restarted as 0.7.0 with $1\" > \"$2\"\n";

// Keys the single platform entry by defaultUpdateTarget(), the same target settings() uses; there
// is no bundle-type key, so the lookup falls back to the plain target.
std::string feedFor(const std::string& version, const std::string& url, const std::string& signature) {
  return nlohmann::json{{"version", version},
                        {"notes", "Better"},
                        {"pub_date", "2025-05-01T10:00:00Z"},
                        {"platforms", {{defaultUpdateTarget(), {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

class UpdaterTest : public ::testing::Test {
 protected:
  // The certificate and key pairs are shared by all tests because making them is costly. Every
  // fixture's server is built from keys->path(), which relies on this running before any fixture
  // is constructed.
  static void SetUpTestSuite() {
    keys = new TempDir();
    makeLoopbackCertificate(keys->path());
    generateKeyPair(keys->path(), "release");
    // "release" is the key configured in settings(); "stranger" signs packages for the wrong-key
    // case.
    generateKeyPair(keys->path(), "stranger");
  }
  static void TearDownTestSuite() {
    delete keys;
    keys = nullptr;
  }

  void SetUp() override {
    // The run-time settings would otherwise replace what each test configures.
    for (const char* name : {"NORVEX_UPDATE_FEED", "NORVEX_UPDATE_TRUST_ANCHORS", "NORVEX_UPDATE_PUBLIC_KEY"}) {
      ::unsetenv(name);
    }
    std::filesystem::create_directories(dir / "app");
    executable = dir / "app" / "norvex";
    // The installed program is a copy of a real executable: this test program itself.
    std::filesystem::copy_file(runningExecutablePath(), executable);
    ::chmod(executable.c_str(), 0755);
    writeBytes(dir / "package", bytesOf(kNewVersionScript));
  }

  UpdateFeedSettings settings() const {
    // The endpoint carries all three markers so that the first request target can show their
    // expansion. trustAnchorsFile points at the loopback certificate so TLS verification succeeds.
    // downloadDirectory lies under dir so leftover downloads can be counted. publicKey is the
    // base64 of release.pub's text.
    return {.endpoint = server.url("/norvex/latest.json?v={{current_version}}&t={{target}}&b={{bundle_type}}"),
            .publicKey = base64(readText(keys->path() / "release.pub")),
            .currentVersion = "0.6.23",
            .target = defaultUpdateTarget(),
            .bundleType = "bin",
            .trustAnchorsFile = (keys->path() / "cert.pem").string(),
            .downloadDirectory = (dir / "downloads").string()};
  }

  std::string signatureOfPackage(std::string_view key = "release",
                                 std::string_view comment = "timestamp:1746093600\tversion:0.7.0") const {
    // Signs dir/package with the given key and trusted comment; the default comment names 0.7.0,
    // the version offer() advertises. package.minisig is overwritten on every call. The base64 of
    // the .minisig file becomes the feed's signature field.
    signFile(keys->path(), key, dir / "package", dir / "package.minisig", comment);
    return base64(readText(dir / "package.minisig"));
  }

  // Serves a feed offering 0.7.0 and the given download answer, then checks the feed.
  Result<std::optional<UpdateOffer>> offer(Updater& updater, std::string download, const std::string& signature) {
    // The feed's package url points back at the same server, so download and feed share one
    // certificate.
    server.respond("/norvex/latest.json", Server::answer(200, feedFor("0.7.0", server.url("/dl/norvex"), signature)));
    server.respond("/dl/norvex", std::move(download));
    return updater.check();
  }

  void expectExecutableUntouched() const {
    // Untouched means still byte-identical to the test binary; the loop also rejects any extra
    // entry, such as a temporary or a backup, next to it.
    EXPECT_EQ(fileBytes(executable), fileBytes(runningExecutablePath()));
    for (const auto& entry : std::filesystem::directory_iterator(dir / "app")) {
      EXPECT_EQ(entry.path(), executable) << "left behind: " << entry.path();
    }
    expectNoDownloadLeft();
  }

  void expectNoDownloadLeft() const {
    // A download directory that was never created counts as empty.
    if (!std::filesystem::exists(dir / "downloads")) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "downloads")) {
      ADD_FAILURE() << "download left behind: " << entry.path();
    }
  }

  std::size_t downloadsOnDisk() const {
    if (!std::filesystem::exists(dir / "downloads")) return 0;
    // Counts the directory's entries by iterating from the first to the end iterator.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir / "downloads"), {}));
  }

  static TempDir* keys;
  TempDir dir;
  // Built from the keys directory, where the loopback certificate lies; a Server built with no
  // directory, as in the https test, is expected to be refused as plain http.
  Server server{keys->path()};
  std::filesystem::path executable;
};
TempDir* UpdaterTest::keys = nullptr;

}  // namespace

TEST_F(UpdaterTest, TheFeedAnswerDecidesWhetherAnUpdateIsOffered) {
  struct Case {
    const char* what;
    std::string response;
    bool ok;
    bool offered;
    std::string errorPart;
  };
  const std::string url = server.url("/dl/norvex");
  // Status and parsing errors from the network path carry the same messages readFeedAnswer
  // produces.
  const std::vector<Case> cases = {
      {"204", Server::noContent(), true, false, ""},
      {"newer", Server::answer(200, feedFor("0.7.0", url, "c2ln")), true, true, ""},
      {"same", Server::answer(200, feedFor("0.6.23", url, "c2ln")), true, false, ""},
      {"older", Server::answer(200, feedFor("0.6.9", url, "c2ln")), true, false, ""},
      {"server error", Server::answer(500, "{}"), false, false,
       "update endpoint did not respond with a successful status code"},
      {"not found", Server::answer(404, "gone", "text/plain"), false, false,
       "update endpoint did not respond with a successful status code"},
      {"malformed JSON", Server::answer(200, "{\"version\": \"0.7.0\""), false, false, "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.respond("/norvex/latest.json", c.response);
    // A fresh Updater for every case, so no offer remembered from an earlier check carries over.
    Updater updater(settings());
    auto result = updater.check();
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? "" : result.error().message);
    if (c.ok) {
      EXPECT_EQ(result->has_value(), c.offered);
      if (c.offered) {
        EXPECT_EQ((*result)->version, "0.7.0");
      }
    } else {
      EXPECT_NE(result.error().message.find(c.errorPart), std::string::npos) << result.error().message;
    }
  }
  // The first request shows the markers expanded: v=0.6.23, t=the default target, b=bin.
  EXPECT_EQ(server.requestTargets().front(), "/norvex/latest.json?v=0.6.23&t=" + defaultUpdateTarget() + "&b=bin");
}

TEST_F(UpdaterTest, AnUnreachableFeedFailsWithAReason) {
  auto unreachable = settings();
  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails and
  // check reports "cannot reach".
  unreachable.endpoint = "https://127.0.0.1:1/latest.json";
  auto result = Updater(unreachable).check();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("cannot reach"), std::string::npos);
}

TEST_F(UpdaterTest, DownloadVerifyInstallAndRestartEndToEnd) {
  Updater updater(settings());
  const auto package = fileBytes(dir / "package");
  auto offered =
      offer(updater, Server::answer(200, std::string(package.begin(), package.end()), "application/octet-stream"),
            signatureOfPackage());
  ASSERT_TRUE(offered && offered->has_value());

  std::vector<DownloadEvent> events;
  std::size_t filesWhileDownloading = 0;
  auto installed = updater.downloadAndInstall(
      "0.7.0",
      [&](const DownloadEvent& e) {
        events.push_back(e);
        // At each Progress event the callback counts files in the download directory; exactly one
        // is expected, the package being received.
        if (e.kind == DownloadEvent::Kind::Progress) filesWhileDownloading = downloadsOnDisk();
      },
      executable);
  ASSERT_TRUE(installed) << installed.error().message;
  // The package went through a file of the download directory, which is gone afterwards.
  EXPECT_EQ(filesWhileDownloading, 1u);
  expectNoDownloadLeft();

  // The executable now holds the package bytes with mode 0755. The 07777 mask keeps the setuid,
  // setgid and sticky bits in the comparison, so those must be clear too. The loop below finds no
  // other entry in the app directory.
  EXPECT_EQ(fileBytes(executable), package);
  struct stat info {};
  ASSERT_EQ(::stat(executable.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  for (const auto& entry : std::filesystem::directory_iterator(dir / "app")) EXPECT_EQ(entry.path(), executable);

  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  // Started carries the server's Content-Length, here the package size.
  EXPECT_EQ(events.front().contentLength, package.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // Every event between the first and the last must be Progress, and their chunk lengths must add
  // up to the whole package.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
    received += events[i].chunkLength;
  }
  EXPECT_EQ(received, package.size());

  // The restart starts the installed file anew.
  const auto marker = dir / "restarted";
  // Running the installed file runs the package script, which writes its arguments into marker;
  // waiting for the child ensures the file is complete before it is read.
  auto child = startProcess(executable, {"--from-update", marker.string()});
  ASSERT_TRUE(child) << child.error().message;
  int status = 0;
  ASSERT_EQ(::waitpid(*child, &status, 0), *child);
  EXPECT_EQ(readText(marker), "restarted as 0.7.0 with --from-update\n");
}

TEST_F(UpdaterTest, AStartedEventWithoutLengthWhenTheServerSendsNone) {
  Updater updater(settings());
  const std::string package = readText(dir / "package");
  // withoutLength sends the body with no Content-Length header.
  ASSERT_TRUE(offer(updater, Server::withoutLength(package), signatureOfPackage()));
  std::vector<DownloadEvent> events;
  ASSERT_TRUE(updater.downloadAndInstall(
      "0.7.0", [&](const DownloadEvent& e) { events.push_back(e); }, executable));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_FALSE(events.front().contentLength.has_value());
  // Without a length, Started's data is an empty object rather than one holding a null.
  EXPECT_EQ(downloadEventToJson(events.front()), nlohmann::json::parse(R"({"event":"Started","data":{}})"));
  EXPECT_EQ(fileBytes(executable), bytesOf(package));
}

TEST_F(UpdaterTest, ABadPackageNeverReplacesTheExecutable) {
  const std::string package = readText(dir / "package");
  std::string changed = package;
  // Flips the low bit of byte 12, so the content changes while the length stays the same.
  changed[12] ^= 0x01;
  struct Case {
    const char* what;
    std::string download;
    std::string signature;
    UpdaterLimits limits;
    std::string errorPart;
  };
  // Each case fails at a different stage. The one-byte change fails the signature check, and the
  // stranger's key fails the key match. The base64 of "hello" fails signature parsing. cutShort
  // declares the full length but sends only 20 bytes. The download answering 404 fails, and a
  // declared length over maxPackageBytes is refused before reading. An undeclared length is
  // refused once the bytes read exceed the limit.
  const std::vector<Case> cases = {
      {"one changed byte", Server::answer(200, changed), signatureOfPackage(), {}, "signature is not valid"},
      {"another key", Server::answer(200, package), signatureOfPackage("stranger"), {}, "another key"},
      {"not a minisign signature", Server::answer(200, package), base64("hello"), {}, "not a minisign signature"},
      {"truncated", Server::cutShort(package.substr(0, 20), package.size()), signatureOfPackage(), {}, "cut short"},
      {"missing", Server::answer(404, "no"), signatureOfPackage(), {}, "HTTP status 404"},
      {"larger than declared limit",
       Server::answer(200, package),
       signatureOfPackage(),
       {.maxPackageBytes = package.size() - 1},
       "too large"},
      {"larger than limit, no length",
       Server::withoutLength(package),
       signatureOfPackage(),
       {.maxPackageBytes = package.size() - 1},
       "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Updater updater(settings(), c.limits);
    auto offered = offer(updater, c.download, c.signature);
    ASSERT_TRUE(offered && offered->has_value());
    // A null callback is accepted; events are simply not reported.
    auto installed = updater.downloadAndInstall("0.7.0", nullptr, executable);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find(c.errorPart), std::string::npos) << installed.error().message;
    expectExecutableUntouched();
  }
}

TEST_F(UpdaterTest, OnlyTheOfferOfTheLastCheckCanBeInstalled) {
  Updater updater(settings());
  // Without a prior check there is no offer, so nothing is downloaded.
  auto installed = updater.downloadAndInstall("0.7.0", nullptr, executable);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().message.find("check for updates first"), std::string::npos);
  ASSERT_TRUE(offer(updater, Server::answer(200, readText(dir / "package")), signatureOfPackage()));
  // After a check offering 0.7.0, asking for any other version is refused.
  EXPECT_FALSE(updater.downloadAndInstall("9.9.9", nullptr, executable));
  expectExecutableUntouched();
}

TEST_F(UpdaterTest, WithoutAConfiguredKeyNothingIsInstalled) {
  auto unsignedSettings = settings();
  // With no public key, check still offers the update, but installing is refused even for a
  // correctly signed package.
  unsignedSettings.publicKey.clear();
  Updater updater(unsignedSettings);
  ASSERT_TRUE(offer(updater, Server::answer(200, readText(dir / "package")), signatureOfPackage()));
  auto installed = updater.downloadAndInstall("0.7.0", nullptr, executable);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().message.find("no update public key"), std::string::npos);
  expectExecutableUntouched();
}

TEST_F(UpdaterTest, AReadOnlyInstallLocationFailsWithAClearError) {
  // Root ignores permission bits, so the install runs in a child that gives up root first.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "app").c_str(), 0555);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // Running as root, the child drops its group before its user, because once the user id is no
    // longer root, setgid would fail. It exits with 2 if either call fails.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    // Calls installExecutable directly, skipping feed and download, to reach the write into the
    // read-only directory.
    auto installed = installExecutable(bytesOf("new"), executable);
    std::string message = installed ? "installed" : installed.error().message;
    (void)!::write(pipeFds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  // Reads until end of file, which comes when the child exits, since the parent has closed its own
  // write end.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit status 0 means the child got as far as the install attempt; 2 would mean it could not
  // drop root.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::chmod((dir / "app").c_str(), 0755);
  EXPECT_NE(message.find("is read-only"), std::string::npos) << message;
  expectExecutableUntouched();
}

TEST_F(UpdaterTest, APackageManagedExecutableIsLeftToThePackageManager) {
  // The package database lists the installed program, as dpkg does after installing the package.
  std::filesystem::create_directories(dir / "dpkg");
  // The list file is named package:architecture.list and lists "/." and the executable's path.
  writeBytes(dir / "dpkg" / "norvex:amd64.list", bytesOf("/.\n" + executable.string() + "\n"));
  // The app directory is a managed root, so an executable listed under it counts as owned by the
  // package manager.
  const PackageDatabase packages{.listDirectory = dir / "dpkg", .managedRoots = {dir / "app"}, .unmanagedRoots = {}};
  Updater updater(settings(), {}, packages);
  auto offered = offer(updater, Server::answer(200, readText(dir / "package")), signatureOfPackage());
  ASSERT_TRUE(offered && offered->has_value()) << (offered ? "" : offered.error().message);
  std::vector<DownloadEvent> events;
  auto installed = updater.downloadAndInstall(
      "0.7.0", [&](const DownloadEvent& e) { events.push_back(e); }, executable);
  ASSERT_FALSE(installed);
  // The refusal message ends with the package name taken from the list file's name, the part
  // before the colon.
  EXPECT_EQ(installed.error().message, std::string(kPackageManagedText) + " (paquet norvex).");
  // Refused before anything was fetched: no download, no progress, the program as it was.
  EXPECT_TRUE(events.empty());
  for (const auto& target : server.requestTargets()) EXPECT_FALSE(target.starts_with("/dl/")) << target;
  expectExecutableUntouched();

  // The same program outside the package manager's tree is updated as usual.
  Updater unmanaged(settings(), {}, PackageDatabase{.listDirectory = dir / "dpkg", .managedRoots = {dir / "other"}});
  ASSERT_TRUE(offer(unmanaged, Server::answer(200, readText(dir / "package")), signatureOfPackage()));
  auto replaced = unmanaged.downloadAndInstall("0.7.0", nullptr, executable);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(fileBytes(executable), bytesOf(kNewVersionScript));
}

TEST_F(UpdaterTest, ASignatureIsOnlyValidForTheVersionItNames) {
  const std::string package = readText(dir / "package");
  struct Case {
    const char* what;
    std::string comment;
  };
  // The trusted comment must name exactly the offered version. Rejected: an older version, one
  // that only shares the prefix 0.7.0, and a comment with no version field at all.
  const std::vector<Case> cases = {
      {"an older build's signature offered as newer", "timestamp:1700000000\tversion:0.6.9"},
      {"a version that only starts the same", "version:0.7.0-rc.1"},
      {"no version at all", "timestamp:1746093600\tfile:norvex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Updater updater(settings());
    ASSERT_TRUE(offer(updater, Server::answer(200, package), signatureOfPackage("release", c.comment)));
    auto installed = updater.downloadAndInstall("0.7.0", nullptr, executable);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find("not for version 0.7.0"), std::string::npos) << installed.error().message;
    expectExecutableUntouched();
  }
  // The version field may sit among other fields separated by whitespace; signatureOfPackage's
  // default, which passes, uses a tab.
  EXPECT_TRUE(trustedCommentNamesVersion("timestamp:1 version:0.7.0 file:x", "0.7.0"));
  // The field name must start a field, so "myversion:" does not count.
  EXPECT_FALSE(trustedCommentNamesVersion("myversion:0.7.0", "0.7.0"));
}

TEST_F(UpdaterTest, OnlyHttpsIsFetchedAndRedirectsMustStayOnHttps) {
  // Built without the keys directory, this server answers over plain http.
  Server plain;
  const std::string package = readText(dir / "package");
  plain.respond("/latest.json", Server::answer(200, feedFor("0.7.0", server.url("/dl/norvex"), "c2ln")));
  plain.respond("/dl/norvex", Server::answer(200, package));

  auto httpFeed = settings();
  httpFeed.endpoint = plain.url("/latest.json");
  // An http endpoint is refused before any connection is made.
  auto checked = Updater(httpFeed).check();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("only https"), std::string::npos) << checked.error().message;

  // An https feed redirecting to the http server is refused.
  server.respond("/norvex/latest.json", Server::redirect(302, plain.url("/latest.json")));
  checked = Updater(settings()).check();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("refusing the redirect"), std::string::npos) << checked.error().message;

  // A feed fetched over https whose package url is http fails already at check time.
  server.respond("/norvex/latest.json", Server::answer(200, feedFor("0.7.0", plain.url("/dl/norvex"), "c2ln")));
  checked = Updater(settings()).check();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("not an https URL"), std::string::npos) << checked.error().message;
  // Across all three refusals the plain server never received a request.
  EXPECT_TRUE(plain.requestTargets().empty()) << "the plain server was contacted";

  // A redirect that stays on https is followed, for the feed and for the package.
  Updater updater(settings());
  // The redirect chain: the feed moves with a relative Location under 301, the package with an
  // absolute one under 307. Both end on the https server.
  server.respond("/moved.json", Server::answer(200, feedFor("0.7.0", server.url("/old/norvex"), signatureOfPackage())));
  server.respond("/norvex/latest.json", Server::redirect(301, "/moved.json"));
  server.respond("/old/norvex", Server::redirect(307, server.url("/dl/norvex")));
  server.respond("/dl/norvex", Server::answer(200, package));
  auto offered = updater.check();
  ASSERT_TRUE(offered && offered->has_value()) << (offered ? "" : offered.error().message);
  auto installed = updater.downloadAndInstall("0.7.0", nullptr, executable);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(fileBytes(executable), bytesOf(package));
}

TEST_F(UpdaterTest, AnUntrustedCertificateIsRefused) {
  auto systemAnchors = settings();
  // Without the trust anchors file, the loopback certificate is not trusted, and the failed
  // handshake is reported as "cannot reach".
  systemAnchors.trustAnchorsFile.clear();
  server.respond("/norvex/latest.json", Server::answer(200, feedFor("0.7.0", server.url("/dl/norvex"), "c2ln")));
  auto checked = Updater(systemAnchors).check();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("cannot reach"), std::string::npos) << checked.error().message;
}

TEST_F(UpdaterTest, TheFeedAddressIsARunTimeSettingAndEmptyMeansNoChecks) {
  server.respond("/norvex/latest.json", Server::answer(200, feedFor("0.7.0", server.url("/dl/norvex"), "c2ln")));
  ::setenv("NORVEX_UPDATE_FEED", "", 1);
  auto off = Updater(settings()).check();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->has_value());
  EXPECT_TRUE(server.requestTargets().empty());

  ::setenv("NORVEX_UPDATE_FEED", server.url("/norvex/latest.json").c_str(), 1);
  auto elsewhere = settings();
  elsewhere.endpoint = "https://127.0.0.1:1/never.json";
  auto on = Updater(elsewhere).check();
  ::unsetenv("NORVEX_UPDATE_FEED");
  ASSERT_TRUE(on) << on.error().message;
  EXPECT_TRUE(on->has_value());
}

TEST(UpdateRunTimeSettings, TheEnvironmentOverridesOnlyWhatItNames) {
  UpdateFeedSettings built;
  built.endpoint = "https://releases.example/latest.json";
  built.publicKey = "built-in key";
  // lookupFrom copies the map into the returned lambda, so the c_str pointers it returns stay
  // valid while the lambda lives. A name that is absent yields nullptr, which stands for an unset
  // variable.
  auto lookupFrom = [](std::map<std::string, std::string> values) {
    return [values](const char* name) -> const char* {
      auto it = values.find(name);
      return it == values.end() ? nullptr : it->second.c_str();
    };
  };
  EXPECT_EQ(withRunTimeSettings(built, lookupFrom({})).endpoint, built.endpoint);
  // Set-but-empty differs from unset: the empty value replaces the endpoint.
  EXPECT_EQ(withRunTimeSettings(built, lookupFrom({{"NORVEX_UPDATE_FEED", ""}})).endpoint, "");
  EXPECT_EQ(withRunTimeSettings(built, lookupFrom({{"NORVEX_UPDATE_FEED", "https://127.0.0.1:9/f.json"}})).endpoint,
            "https://127.0.0.1:9/f.json");
  const auto switched = withRunTimeSettings(
      built, lookupFrom({{"NORVEX_UPDATE_TRUST_ANCHORS", "/tmp/ca.pem"}, {"NORVEX_UPDATE_PUBLIC_KEY", "test key"}}));
  // The trust-anchor and public-key overrides apply only when updateTestSwitchesBuiltIn() is true.
  // Otherwise both are ignored, and trustAnchorsFile keeps the empty default of a default-built
  // UpdateFeedSettings.
  if (updateTestSwitchesBuiltIn()) {
    EXPECT_EQ(switched.trustAnchorsFile, "/tmp/ca.pem");
    EXPECT_EQ(switched.publicKey, "test key");
  } else {
    EXPECT_EQ(switched.trustAnchorsFile, "");
    EXPECT_EQ(switched.publicKey, "built-in key");
  }
}

TEST(DownloadEventJson, EventsHaveTheFormThePageListensFor) {
  // Each event is an object with an "event" name and a "data" object; a missing content length
  // leaves the key out instead of writing null.
  EXPECT_EQ(downloadEventToJson(DownloadEvent::started(1234)),
            nlohmann::json::parse(R"({"event":"Started","data":{"contentLength":1234}})"));
  EXPECT_EQ(downloadEventToJson(DownloadEvent::started(std::nullopt)),
            nlohmann::json::parse(R"({"event":"Started","data":{}})"));
  EXPECT_EQ(downloadEventToJson(DownloadEvent::progress(512)),
            nlohmann::json::parse(R"({"event":"Progress","data":{"chunkLength":512}})"));
  EXPECT_EQ(downloadEventToJson(DownloadEvent::finished()), nlohmann::json::parse(R"({"event":"Finished","data":{}})"));
}
