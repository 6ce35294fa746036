#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <vector>

#include "asset_table/brotli.h"
#include "http/embedded_interface.hpp"
#include "http/static_files.hpp"
#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

// Sends a request line exactly as written (no client-side path clean-up).
std::string raw_get(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  // Gives an empty string if there is no connection; callers have to tell that apart from a reply
  // without the text they look for.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return {};
  }
  // Asking the server to close the connection is what ends the reading loop below; on a kept
  // connection recv would go on waiting after the reply.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), 0);
  std::string reply;
  char buffer[4096];
  // Collects the reply in pieces until recv gives 0 for a closed connection or -1 for an error.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
  close(fd);
  return reply;
}

TEST(Cors, AllowedOriginsAreEchoedOthersGetNothing) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  struct Case {
    std::string origin;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"tallyhold://app", true},
      {ServiceHarness::kWebOrigin, true},
      {service.config().own_origin(), true},
      {"https://evil.example", false},
      {"null", false},
      {"tallyhold://app.evil", false},
      // The desktop app's browser window: any port of 127.0.0.1 over http.
      {"http://127.0.0.1:49152", true},
      {"http://127.0.0.1:1", true},
      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:08787", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:8787.evil.example", false},
      {"https://127.0.0.1:49152", false},
      {"http://localhost:49152", false},
      {"http://127.0.0.2:49152", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    auto preflight =
        service.request("OPTIONS", "/api/v1/orgs", {}, std::nullopt, "",
                        {{"Origin", c.origin},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "authorization,content-type"}});
    auto reply =
        service.request("GET", "/api/v1/me", token, std::nullopt, "", {{"Origin", c.origin}});
    auto refused =
        service.request("GET", "/api/v1/me", {}, std::nullopt, "", {{"Origin", c.origin}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(refused.status, 401);
    if (c.allowed) {
      EXPECT_EQ(preflight.status, 204);
      EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), c.origin);
      EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET, POST, PUT, PATCH, DELETE");
      EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "authorization, content-type");
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), c.origin);
      EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), c.origin);
    } else {
      EXPECT_EQ(preflight.status, 403);
      EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "");
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "");
    }
    EXPECT_EQ(reply.header("Vary"), "Origin");
  }
}

TEST(Errors, StatusesComeWithAJsonErrorBody) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  struct Case {
    std::string name;
    Reply reply;
    int status;
  };
  // Must be taken before the list below, because the requests are sent while that list is being
  // built.
  std::string before = service.snapshot();
  // Each entry already holds its reply. The loop further down only inspects them, so the requests
  // run in the order they are written here.
  const std::vector<Case> cases = {
      {"unknown api path", service.get("/api/v1/nothing", token), 404},
      {"unknown update path", service.get("/api/updates/nothing"), 404},
      {"wrong method", service.del("/api/v1/me", token), 405},
      {"wrong method on a clan path", service.request("PUT", "/api/v1/orgs/1/stock", token, "{}"),
       405},
      {"body too large",
       service.request("POST", "/api/v1/orgs", token,
                       R"({"name":")" + std::string(70 * 1024, 'x') + R"("})"),
       413},
      {"not JSON content", service.request("POST", "/api/v1/orgs", token, "name=x", "text/plain"),
       415},
      {"form content",
       service.request("POST", "/api/v1/orgs", token, "name=x",
                       "application/x-www-form-urlencoded"),
       415},
      {"malformed JSON", service.request("POST", "/api/v1/orgs", token, "{\"name\":"), 400},
      {"JSON that is not an object", service.request("POST", "/api/v1/orgs", token, "\"x\""), 400},
      {"a field given twice",
       service.request("POST", "/api/v1/orgs", token, R"({"name":"A","name":"B"})"), 400},
      {"a field given twice in an inner object",
       service.request("POST", "/api/v1/orgs", token, R"({"name":"A","x":[{"k":1,"k":2}]})"), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply.status, c.status);
    EXPECT_NE(c.reply.header("Content-Type").find("application/json"), std::string::npos);
    // An ASSERT, since looking up "error" makes sense only in an object.
    ASSERT_TRUE(c.reply.body.is_object()) << c.reply.raw;
    EXPECT_TRUE(c.reply.body["error"].is_string());
  }
  // Indexes count from the top of the list: 2 is the wrong method on /api/v1/me, 9 the repeated
  // field. A case inserted before them shifts both.
  EXPECT_EQ(cases[2].reply.header("Allow"), "GET");
  EXPECT_NE(cases[9].reply.body["error"].get<std::string>().find("\"name\""), std::string::npos);
  // Covers all the refused requests at once; the accepted ones below come after it because they do
  // create clans.
  EXPECT_EQ(service.snapshot(), before);
  // The same key in different objects is no repetition.
  EXPECT_EQ(service
                .request("POST", "/api/v1/orgs", token,
                         R"({"name":"Twice","a":{"name":1},"b":[{"name":2},{"name":3}]})")
                .status,
            201);
  // JSON with a charset parameter is still JSON.
  EXPECT_EQ(service
                .request("POST", "/api/v1/orgs", token, R"({"name":"Ok"})",
                         "application/json; charset=utf-8")
                .status,
            201);
}

TEST(StaticFiles, InterfaceFilesWithAFallbackToTheStartPage) {
  ServiceHarness service;
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body_start;
  };
  // Routes of the interface have no file of their own and get the start page, query or not. A
  // missing asset and an unknown API path get a JSON 404 instead, so a script request is not
  // answered with HTML.
  const std::vector<Case> cases = {
      {"/", 200, "text/html", "<!doctype html>"},
      {"/index.html", 200, "text/html", "<!doctype html>"},
      {"/clans", 200, "text/html", "<!doctype html>"},
      {"/clan/12/inventory", 200, "text/html", "<!doctype html>"},
      {"/auth/callback?token=abc", 200, "text/html", "<!doctype html>"},
      {"/assets/app-1234abcd.js", 200, "text/javascript", "console.log(1)"},
      {"/assets/missing-00000000.js", 404, "application/json", "{"},
      {"/api/v1", 404, "application/json", "{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = service.get(c.path);
    EXPECT_EQ(reply.status, c.status);
    // Compared by its start, which leaves room for a charset after the type.
    EXPECT_TRUE(reply.header("Content-Type").starts_with(c.type)) << reply.header("Content-Type");
    EXPECT_TRUE(reply.raw.starts_with(c.body_start)) << reply.raw;
  }
}

TEST(StaticFiles, TheStartPageStandsInForRoutesOnly) {
  // Decided from the path alone, whether or not a file exists. A built file's extension rules the
  // page out in either case, as /SW.JS shows, and so does the /assets/ folder even without an
  // extension.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/", true},
      {"/clans", true},
      {"/clan/12/inventory", true},
      {"/auth/callback", true},
      {"/clan/v1.2", true},  // a dot that makes no built file's extension
      {"/sw.js", false},
      {"/manifest.webmanifest", false},
      {"/icons/icon-192.png", false},
      {"/SW.JS", false},
      {"/app.css", false},
      {"/fonts/x.woff2", false},
      {"/assets/anything", false},
  };
  for (const auto& [path, answered] : cases)
    EXPECT_EQ(start_page_may_answer(path), answered) << path;
}

// What makes the interface installable and its worker updatable: the worker
// and manifest with their types, rechecked on every start; built assets kept
// for good; a missing worker never answered with the start page.
TEST(StaticFiles, WebAppFilesWithTheirTypesAndCaching) {
  ServiceHarness service;
  // An empty cache value means that the header is not checked, as for the 404 replies.
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string cache;
  };
  const std::vector<Case> missing = {
      {"/sw.js", 404, "application/json", ""},
      {"/manifest.webmanifest", 404, "application/json", ""},
      {"/icons/icon-192.png", 404, "application/json", ""},
      {"/clans", 200, "text/html", "no-cache"},
  };
  const std::vector<Case> present = {
      {"/sw.js", 200, "text/javascript", "no-cache"},
      {"/manifest.webmanifest", 200, "application/manifest+json", "no-cache"},
      {"/icons/icon-192.png", 200, "image/png", "no-cache"},
      {"/index.html", 200, "text/html", "no-cache"},
      {"/clans", 200, "text/html", "no-cache"},
      {"/assets/app-1234abcd.js", 200, "text/javascript", "public, max-age=31536000, immutable"},
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      auto reply = service.get(c.path);
      EXPECT_EQ(reply.status, c.status);
      EXPECT_TRUE(reply.header("Content-Type").starts_with(c.type)) << reply.header("Content-Type");
      if (!c.cache.empty()) EXPECT_EQ(reply.header("Cache-Control"), c.cache);
    }
  };
  // Has to run before the files are written. The same service then answers 200 for the same paths,
  // so an earlier 404 must not be remembered.
  check(missing);
  const auto ui = service.folder() / "ui";
  std::filesystem::create_directories(ui / "icons");
  // The unnamed stream closes at the end of its statement, so the content is in the file before
  // the next request.
  std::ofstream(ui / "sw.js") << "self.addEventListener('fetch', () => {});";
  std::ofstream(ui / "manifest.webmanifest") << R"({"name":"BRASK-Tallyhold"})";
  std::ofstream(ui / "icons" / "icon-192.png") << "png";
  check(present);
}

TEST(StaticFiles, TheEmbeddedInterfaceFollowsTheSameRules) {
  // Compresses a text with brotli, the form in which the table entries hold their content.
  auto packed = [](std::string_view text) {
    return assets::brotli_compress(
        std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  };
  const auto page = packed("<!doctype html>");
  const auto worker = packed("self.addEventListener('fetch', () => {});");
  const auto manifest = packed(R"({"name":"BRASK-Tallyhold"})");
  const auto script = packed("console.log(1)");
  const std::vector<assets::AssetEntry> without_web_app = {
      {"/assets/app-1234abcd.js", script, "text/javascript"},
      {"/index.html", page, "text/html"},
  };
  std::vector<assets::AssetEntry> with_web_app = without_web_app;
  with_web_app.push_back({"/manifest.webmanifest", manifest, "application/manifest+json"});
  with_web_app.push_back({"/sw.js", worker, "text/javascript"});

  struct Case {
    const std::vector<assets::AssetEntry>* table;
    std::string path;
    bool served;
    std::string type;
    std::string cache;
    std::string body_start;
  };
  const std::vector<Case> cases = {
      {&without_web_app, "/sw.js", false, "", "", ""},
      {&without_web_app, "/manifest.webmanifest", false, "", "", ""},
      {&without_web_app, "/assets/missing-00000000.js", false, "", "", ""},
      {&without_web_app, "/clans", true, "text/html", "no-cache", "<!doctype html>"},
      {&with_web_app, "/sw.js", true, "text/javascript", "no-cache", "self."},
      {&with_web_app, "/manifest.webmanifest", true, "application/manifest+json", "no-cache", "{"},
      {&with_web_app, "/", true, "text/html", "no-cache", "<!doctype html>"},
      {&with_web_app, "/assets/app-1234abcd.js", true, "text/javascript",
       "public, max-age=31536000, immutable", "console"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The request names no accepted encoding and the body is compared with plain text, so the
    // entry has to be unpacked on the way out.
    Request request;
    request.method = "GET";
    request.path = c.path;
    Response res;
    // False means that the table has no answer, and there are then no headers to look at. An
    // ASSERT, so that a wrong result does not lead on to them.
    ASSERT_EQ(serve_embedded_interface(*c.table, request, res), c.served);
    if (!c.served) continue;
    EXPECT_EQ(res.get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res.get_header_value("Cache-Control"), c.cache);
    EXPECT_TRUE(res.body.starts_with(c.body_start)) << res.body;
  }
}

TEST(StaticFiles, NothingOutsideTheFolderIsServed) {
  ServiceHarness service;
  // The link's own path lies inside the interface folder, so a check of the path's text alone
  // would let it through; the place it points to has to count.
  std::filesystem::create_symlink(service.folder() / "secret.txt",
                                  service.folder() / "ui" / "link.txt");
  // Climbs out with plain dots, with dots, slashes and backslashes written as percent escapes, and
  // with a doubled leading slash, so the check has to hold for the decoded path as well.
  for (const std::string target :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/assets/../../secret.txt",
        "/assets/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/%2e%2e%5csecret.txt", "/link.txt",
        "//etc/passwd", "/assets/../../../../etc/passwd"}) {
    SCOPED_TRACE(target);
    std::string reply = raw_get(service.port(), target);
    // An empty reply would pass the two searches below without proving anything.
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.find("outside the interface folder"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("root:"), std::string::npos);
    // Either refused, or the start page: never a file from elsewhere.
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 404") ||
                reply.find("<title>Tallyhold</title>") != std::string::npos)
        << reply;
  }
}

TEST(StaticFiles, WithoutAnInterfaceFolderThereAreNoPages) {
  // The callback changes the settings before the service starts; without a folder even "/" has no
  // start page to fall back on.
  ServiceHarness service([](Config& config) { config.ui_dir.reset(); });
  auto reply = service.get("/");
  EXPECT_EQ(reply.status, 404);
  EXPECT_TRUE(reply.body["error"].is_string());
}

TEST(Updates, NoReleaseFolderMeansNoUpdate) {
  ServiceHarness service;
  // Sent without a token: a client can ask for updates before anyone signs in.
  auto reply = service.get("/api/updates/latest");
  EXPECT_EQ(reply.status, 204);
  EXPECT_TRUE(reply.raw.empty());
}

TEST(Updates, TheNewestManifestByVersionIsOffered) {
  // Declared outside the callback because the folder's path is only known from the settings there
  // and is needed again to write the manifests.
  std::filesystem::path releases;
  ServiceHarness service([&](Config& config) {
    releases = config.ui_dir->parent_path() / "releases";
    std::filesystem::create_directories(releases);
    config.releases_dir = releases;
  });
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(releases / name) << content;
  };
  // Versions compare by number, so 0.10.0 beats 0.9.0 although it sorts lower as text, and a beta
  // ranks below its release. The version is read from the content, with or without a leading "v".
  // Broken JSON, a version that is no number and a file of another kind are passed over and do not
  // make the request fail.
  write("0.9.0.json", R"({"version":"0.9.0","url":"https://x/a.exe","signature":"s"})");
  write("0.10.0-beta.json",
        R"({"version":"v0.10.0-beta.1","url":"https://x/b.exe","signature":"s"})");
  write("0.10.0.json", R"({"version":"0.10.0","url":"https://x/c.exe","signature":"s"})");
  write("broken.json", "{not json");
  write("odd.json", R"({"version":"latest"})");
  write("setup.exe", "MZ installer bytes");

  auto latest = service.get("/api/updates/latest");
  ASSERT_EQ(latest.status, 200);
  EXPECT_EQ(latest.body["version"], "0.10.0");
  EXPECT_EQ(latest.body["url"], "https://x/c.exe");

  auto file = service.get("/api/updates/files/setup.exe");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.raw, "MZ installer bytes");
  // The escaped slash would lead to the parent folder once decoded. The blanks around 404 match
  // the status line and not a number inside some other text.
  EXPECT_NE(raw_get(service.port(), "/api/updates/files/..%2fdb.sqlite").find(" 404 "),
            std::string::npos);
}

}  // namespace
}  // namespace tallyhold::testing
