/*
 * Exercises a running service from the outside: a harness starts it on a loopback port, and raw
 * connections send hand-built bytes so that framing, timeouts, limits and text rules can be
 * checked exactly. Most tests sign in for a token, write a request, read the reply, then look at
 * whether the connection closed or stayed open. Tests of refused input also compare a snapshot of
 * the service from before and after, so a refusal that still stored something fails. One test puts
 * a recording handler behind the transport instead of the routes, and two test the slot counting
 * without sockets. Tests that read the log swap the buffer of std::clog, which the whole process
 * shares, and must put it back.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "domain/text.hpp"
#include "http/client_slots.hpp"
#include "http/connection.hpp"
#include "raw_http.hpp"
#include "service_harness.hpp"

// The HTTP layer against slow, sloppy and hostile clients, over real sockets.
namespace tallyhold::testing {
namespace {

using namespace std::chrono_literals;

// Closes the head with the empty line, so a body can be appended directly. `fields` is inserted as
// it stands: it must be empty or end in CRLF, or its last field would run into the end of the
// head.
std::string post_head(const std::string& path, const std::string& token,
                      const std::string& fields) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n" +
         fields + "\r\n";
}

// A chunked body; trailer: fields after the last chunk, each ending in CRLF.
std::string chunked(const std::string& body, std::size_t piece, const std::string& trailer = {}) {
  std::ostringstream out;
  // A body of 13 bytes in pieces of 4 gives chunks of 4, 4, 4 and 1, since substr clips the last
  // one. An empty body gives the closing zero chunk alone. `piece` must not be 0, or `at` would
  // never move. Sizes are written in hex, as chunked coding wants: 4096 goes out as 1000.
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::string part = body.substr(at, piece);
    out << std::hex << part.size() << "\r\n" << part << "\r\n";
  }
  out << "0\r\n" << trailer << "\r\n";
  return out.str();
}

// Short timeouts, so that tests can watch them end connections.
Limits quick_limits() {
  // Limits not set here, such as the handshake timeout and the connection count, keep their
  // defaults.
  Limits limits;
  limits.idle_timeout = 300ms;
  limits.head_timeout = 300ms;
  limits.body_timeout = 300ms;
  limits.write_stall_timeout = 300ms;
  limits.linger_timeout = 300ms;
  return limits;
}

// The transport alone, in front of a handler that keeps every request it is
// handed and answers 204: what reaches handlers, whatever the routes do.
class RecordingTransport {
 public:
  // Members are built in the order they are declared, so context_ is given workers_ before that
  // loop exists. An io_context cannot be copied, so what is passed is a reference, and it must not
  // be used until the constructor body runs.
  RecordingTransport()
      : connections_(100, 100),
        context_{config_, limits_, workers_,
                 [this](const Request& request, Response& res) {
                   // Runs on a thread of the transport while the test thread may be in requests(),
                   // hence the lock. The request is stored before the handler returns, so a client
                   // that has read the 204 will find it there.
                   std::lock_guard lock(mutex_);
                   requests_.push_back(request);
                   res.status = 204;
                 },
                 connections_} {
    acceptor_.open(boost::asio::ip::tcp::v4());
    // Port 0 lets the system pick a free one; port() reads back which.
    acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    // Queued before the thread for io_ starts: run() returns at once when a loop has no work, and
    // this pending accept is what keeps it going.
    accept();
    threads_.emplace_back([this] { io_.run(); });
    threads_.emplace_back([this] { workers_.run(); });
  }
  // stop() makes both run() calls return, even with work pending or the guard still held. The
  // joins come before any member is destroyed, so no thread can touch one that is gone.
  ~RecordingTransport() {
    io_.stop();
    workers_.stop();
    for (auto& thread : threads_) thread.join();
  }

  int port() const { return acceptor_.local_endpoint().port(); }
  // Hands back a copy made under the lock, so the test can walk it while the transport goes on.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // One accept is pending at a time, and its callback queues the next. An error ends the chain.
  // When no slot is free the socket is not handed on, so it closes as the callback returns, and
  // accepting continues.
  void accept() {
    acceptor_.async_accept(
        [this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
          if (error) return;
          // All connections are counted under the same client name, whatever address they come
          // from.
          if (auto slot = connections_.take_connection_slot("client")) {
            serve_connection(std::move(socket), std::move(*slot), context_, nullptr);
          }
          accept();
        });
  }

  // Sessions left in the loops use the context when the loops go: it is
  // declared before them, so it is destroyed after them.
  Config config_;
  Limits limits_;
  ConnectionSet connections_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  ConnectionContext context_;
  boost::asio::io_context io_;
  boost::asio::io_context workers_;
  // Nothing is queued on workers_ when its thread starts, so without this guard run() would return
  // at once and later work would never be run.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_{
      workers_.get_executor()};
  // Declared after io_, because it is built on that loop and has to be destroyed before it.
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::vector<std::thread> threads_;
};

// A throw-away self-signed certificate and key for 127.0.0.1.
void write_test_certificate(const std::filesystem::path& cert_file,
                            const std::filesystem::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Both times are offsets in seconds from now: valid at once, and for one hour.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This points into the certificate and is not freed separately. Using the same name as subject
  // and issuer, and signing with the certificate's own key, is what makes it self-signed.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Signed last, because the signature covers the fields set above; changing one afterwards would
  // invalidate it.
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(cert_file.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(key_file.c_str(), "w");
  // With no cipher given the key is written unencrypted, so loading it needs no passphrase.
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(Transport, SlowClientsDoNotHoldUpOthers) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  // Far more half-sent heads than there are threads of any kind.
  std::vector<RawConnection> slow;
  for (int i = 0; i < 48; ++i) {
    slow.emplace_back(service.port());
    // Cut off in the middle of a field name, so the service has to go on waiting for the rest of
    // the head.
    ASSERT_TRUE(slow.back().send("GET /api/v1/me HTTP/1.1\r\nHo"));
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(service.get("/api/v1/me", token).status, 200);
  auto waited = std::chrono::steady_clock::now() - start;
  // Answered long before any slow client could have timed out and made room.
  EXPECT_LT(waited, Limits{}.head_timeout / 2);
  // The slow clients must still be connected, which shows that the quick answers were not bought
  // by dropping them.
  for (auto& connection : slow) EXPECT_TRUE(connection.still_open_and_quiet());
}

TEST(Transport, EveryWaitIsBounded) {
  std::filesystem::path releases;
  ServiceHarness service(
      [&](Config& config) {
        // The folder is known only once the harness has made its config, so the callback creates
        // it there and also passes the path out for the file written below.
        releases = config.ui_dir->parent_path() / "releases";
        std::filesystem::create_directories(releases);
        config.releases_dir = releases;
      },
      quick_limits());
  // The temporary stream closes at the end of the statement, so the whole 16 MiB is on disk before
  // a client asks for it.
  std::ofstream(releases / "big.bin", std::ios::binary) << std::string(16 << 20, 'x');

  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // sent 100 ms apart
  };
  // The cases stop at different points: before a head, inside one, inside a body, and after a
  // complete exchange. The trickled head has ten pieces and takes about a second to send, well
  // past the 300 ms head timeout, although each gap of 100 ms is below it. The halted body
  // announces 20 bytes and sends 4.
  const std::vector<Case> cases = {
      {"a connection that says nothing", {}},
      {"a head that never ends", {"GET /api/v1/roles HTTP/1.1\r\n", "Host: x\r\n"}},
      {"a head trickled in, each piece in time",
       {"GET ", "/api", "/v1/", "roles", " HTTP", "/1.1\r\n", "Host", ": x\r\n", "X-A: 1\r\n",
        "X-B: 2\r\n"}},
      {"a body that stops halfway",
       {"POST /api/v1/orgs HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n{\"na"}},
      {"a kept-alive connection that goes quiet",
       {"GET /api/v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(service.port());
    auto start = std::chrono::steady_clock::now();
    for (const auto& piece : c.pieces) {
      // The result is not checked: the service may well close the connection while pieces are
      // still being sent.
      connection.send(piece);
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(connection.closed_within(3s));
    // Measured from before the first piece, so the pauses between pieces count too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }

  // A client that stops reading a large reply is dropped.
  RawConnection stalled(service.port(), 4096);
  stalled.send("GET /api/updates/files/big.bin HTTP/1.1\r\nHost: x\r\n\r\n");
  // Five times the 300 ms write stall timeout, with nothing read meanwhile.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(stalled.closed_within(10s));
  // Bytes already in the socket buffers can still arrive after the service gives up, so the test
  // asks for less than the whole file rather than for nothing.
  EXPECT_LT(stalled.total_received(), std::size_t{16 << 20});
}

TEST(Transport, BodiesAreLimitedWhateverTheirFraming) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  // The name alone is 300 KiB, which takes the JSON past what the service accepts as a body.
  const std::string big_name = R"({"name":")" + std::string(300 * 1024, 'x') + R"("})";
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  // The status tells the reasons apart: 413 for size, 415 for a content coding, 501 for a transfer
  // coding other than chunked. 2^63 is one more than a signed 64-bit number can hold but still
  // fits an unsigned one, so it counts as a length that is too large. The last value fits neither
  // and is refused as malformed.
  const std::vector<Case> cases = {
      {"chunked, over the limit",
       post_head("/api/v1/orgs", token,
                 "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
           chunked(big_name, 4096),
       413},
      {"gzip-compressed",
       post_head("/api/v1/orgs", token,
                 "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"
                 "Content-Length: 4\r\n") +
           "\x1f\x8b\x08\x00",
       415},
      {"compressed as a transfer coding",
       post_head("/api/v1/orgs", token,
                 "Content-Type: application/json\r\nTransfer-Encoding: gzip, chunked\r\n") +
           chunked("{}", 16),
       501},
      {"a length of 2^63, nothing sent",
       post_head("/api/v1/orgs", token, "Content-Length: 9223372036854775808\r\n"), 413},
      {"a length past 64 bits",
       post_head("/api/v1/orgs", token, "Content-Length: 99999999999999999999999\r\n"), 400},
  };
  // Taken after the sign-in, so that whatever signing in stores is not mistaken for a change.
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(service.port());
    connection.send(c.request);
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_TRUE(json::parse(reply->body)["error"].is_string()) << reply->body;
    // The body may be unread when the refusal goes out, and its bytes would otherwise be taken for
    // the next request. So the reply must announce the close, and the close must follow.
    EXPECT_EQ(reply->headers["connection"], "close");
    EXPECT_TRUE(connection.closed_within(5s));
  }
  EXPECT_EQ(service.snapshot(), before);

  // Within the limit, a chunked body is read like any other.
  RawConnection connection(service.port());
  // The 17 bytes of JSON go out as chunks of 5, 5, 5 and 2, which cut through the key and the
  // name. It parses only if the pieces are joined without the chunk sizes.
  connection.send(post_head("/api/v1/orgs", token,
                            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
                  chunked(R"({"name":"Chunky"})", 5));
  auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 201) << reply->body;
}

TEST(Transport, FramingIsStrict) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  std::string before = service.snapshot();
  const std::string json_type = "Content-Type: application/json\r\n";
  // In the first two cases the body is 13 bytes of JSON and a space, so it would be valid JSON at
  // either length, 13 or 14. The 400 therefore has to come from the conflict between the lengths
  // and not from the parser. In the third, the announced 13 is the true size of the decoded body,
  // and the pair of framings is still refused.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"two different lengths",
       post_head("/api/v1/orgs", owner,
                 json_type + "Content-Length: 13\r\nContent-Length: 14\r\n") +
           R"({"name":"Ab"} )"},
      {"one field with two lengths",
       post_head("/api/v1/orgs", owner, json_type + "Content-Length: 13, 14\r\n") +
           R"({"name":"Ab"} )"},
      {"a length beside chunked",
       post_head("/api/v1/orgs", owner,
                 json_type + "Content-Length: 13\r\nTransfer-Encoding: chunked\r\n") +
           chunked(R"({"name":"Ab"})", 4)},
  };
  for (const auto& [name, request] : refused) {
    SCOPED_TRACE(name);
    RawConnection connection(service.port());
    connection.send(request);
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_TRUE(connection.closed_within(5s));
  }
  EXPECT_EQ(service.snapshot(), before);

  // A body-less action needs no Content-Length at all.
  std::string token = service.sign_in("joiner@example.org");
  // Approval below acts on the membership this creates, so the join has to succeed first.
  ASSERT_EQ(
      service.post("/api/v1/orgs/join", token, {{"code", service.join_code(owner, org)}}).status,
      204);
  std::string member = service.membership_id(token, org);
  RawConnection action(service.port());
  // With no fields added, the head has neither Content-Length nor Transfer-Encoding, which in HTTP
  // means a request without a body. The service must answer without waiting for one.
  action.send(post_head("/api/v1/orgs/" + org + "/members/" + member + "/approve", owner, ""));
  auto approved = action.read_reply();
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, 204);
  for (const auto& row : service.get("/api/v1/orgs/" + org + "/members", owner).body["members"]) {
    if (row["membership_id"] == member) EXPECT_EQ(row["status"], "active");
  }

  // A client that asks before sending its body is told to go on.
  RawConnection careful(service.port());
  careful.send(post_head("/api/v1/orgs", owner,
                         json_type + "Content-Length: 17\r\nExpect: 100-continue\r\n"));
  // The 100 is an interim reply to the same request. It is read separately here, and the final 201
  // comes once the 17 announced bytes have been sent.
  auto go_on = careful.read_reply();
  ASSERT_TRUE(go_on);
  EXPECT_EQ(go_on->status, 100);
  careful.send(R"({"name":"Polite"})");
  auto created = careful.read_reply();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201);
}

TEST(Transport, PipelinedRequestsAreAnsweredInOrder) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::string body = R"({"name":"Piped"})";
  RawConnection connection(service.port());
  // All three requests leave in one send. The Content-Length is taken from the body itself, so the
  // second request starts on exactly the byte after it; a length off by one would spoil everything
  // that follows.
  connection.send(post_head("/api/v1/orgs", token,
                            "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n") +
                  body + "GET /api/v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                  "\r\n\r\nGET /api/v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n");
  auto first = connection.read_reply();
  auto second = connection.read_reply();
  auto third = connection.read_reply();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(second->status, 200);
  // The second request already sees what the first one created, so the requests are also carried
  // out in order and not just answered in order.
  EXPECT_EQ(json::parse(second->body)["memberships"][0]["name"], "Piped");
  EXPECT_EQ(third->status, 404);
  // The 404 for an unknown path is an ordinary answer and does not end the connection.
  EXPECT_TRUE(connection.still_open_and_quiet());
}

TEST(Transport, AnEncodedSlashIsNoPathSeparator) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::string org = service.create_clan(token);
  // The plain path works for this organisation and token, so the 404s below can be put down to the
  // encoded slash alone.
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/stock", token).status, 200);
  // Both spellings of the hex digit are tried, and the slash is encoded once behind the id and
  // once inside the fixed part of the path.
  for (const std::string& path :
       std::vector<std::string>{"/api/v1/orgs/" + org + "%2Fstock",
                                "/api/v1/orgs/" + org + "%2fstock", "/api/v1%2Froles"}) {
    SCOPED_TRACE(path);
    RawConnection connection(service.port());
    connection.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                    "\r\n\r\n");
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
  }
}

TEST(Transport, TextInputMustBeUtf8) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::string org = service.create_clan(token);
  std::string target = "http://127.0.0.1:" + std::to_string(service.port()) + "/auth/callback";
  // Has to come before the cases: their requests are sent while the list is being built, and the
  // loop afterwards only looks at the replies.
  std::string before = service.snapshot();
  struct Case {
    std::string name;
    Reply reply;
  };
  // The byte FF occurs nowhere in UTF-8, C0 AF is a two-byte spelling of a character that fits in
  // one, and ED A0 80 stands for a surrogate, which UTF-8 excludes. In the form, the query and the
  // path the byte arrives as %FF, harmless ASCII until decoded, so those have to be checked after
  // decoding.
  const std::vector<Case> cases = {
      {"a stray byte in a JSON text",
       service.request("POST", "/api/v1/orgs", token, "{\"name\":\"Bad\xff\"}")},
      {"an overlong slash",
       service.request("POST", "/api/v1/orgs", token, "{\"name\":\"\xc0\xaf\"}")},
      {"an encoded surrogate",
       service.request("POST", "/api/v1/orgs", token, "{\"name\":\"\xed\xa0\x80\"}")},
      {"a stray byte in a form field",
       service.request("POST", "/api/v1/auth/dev", {},
                       "email=b%40example.org&name=Bad%FF&redirect=" + uri_component(target),
                       "application/x-www-form-urlencoded")},
      {"a stray byte in a query", service.get("/api/v1/catalog?q=%FF", token)},
      {"a stray byte in a path", service.get("/api/v1/orgs/" + org + "%FF/stock", token)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply.status, 400);
    EXPECT_TRUE(c.reply.body["error"].is_string()) << c.reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);
}

TEST(Transport, RepliesAreUtf8EvenWhenStoredTextIsNot) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org", "Owner");
  std::string org = service.create_clan(owner);
  auto added = service.post("/api/v1/orgs/" + org + "/stock", owner,
                            {{"catalogItemId", service.material_id("Agricium")},
                             {"ownerType", "user"},
                             {"ownerMembershipId", service.membership_id(owner, org)},
                             {"scu", 2},
                             {"locationName", "Area18"}});
  ASSERT_EQ(added.status, 200) << added.raw;
  // Bytes written before input was checked at the door.
  service.sql("UPDATE users SET display_name = CAST(X'4F776E6572FF' AS TEXT)");
  service.sql("UPDATE orgs SET name = CAST(X'427261736BC0AF' AS TEXT)");
  for (const std::string& path : std::vector<std::string>{
           "/api/v1/me", "/api/v1/orgs/" + org + "/members", "/api/v1/orgs/" + org + "/stock"}) {
    SCOPED_TRACE(path);
    auto reply = service.get(path, owner);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(text::valid_utf8(reply.raw));
    EXPECT_TRUE(reply.body.is_object()) << reply.raw;
  }
  auto stock = service.get("/api/v1/orgs/" + org + "/stock", owner);
  // The bad byte comes back as U+FFFD, which is EF BF BD in UTF-8, and the readable part before it
  // is kept.
  EXPECT_EQ(stock.body["stock"][0]["owner_name"], "Owner\xef\xbf\xbd");
}

TEST(Transport, LoggedPathsStayOnOneLine) {
  ServiceHarness service;
  std::ostringstream captured;
  // Catches what the service logs from its own threads, since they share std::clog with the test.
  auto* previous = std::clog.rdbuf(captured.rdbuf());
  RawConnection connection(service.port());
  // The path decodes to a carriage return, line feeds, spaces, a backslash and U+2028, a line
  // separator outside ASCII. Written out raw, it could pass for a second log entry.
  connection.send(
      "GET /api/v1/x%0d%0aGET%20/forged%20200%0a\\%E2%80%A8end HTTP/1.1\r\nHost: x\r\n\r\n");
  auto reply = connection.read_reply();
  // Put back before the first ASSERT: a failed one leaves the test at once, and std::clog would be
  // left pointing at a destroyed buffer. It also means the log line must have been written by the
  // time the reply is read.
  std::clog.rdbuf(previous);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  // Compared whole, so an extra line would fail as well. The backslash comes out doubled, which
  // keeps a literal one distinct from the start of an escape.
  std::string log = captured.str();
  // Spaces are escaped too: a line is always "METHOD PATH STATUS", three
  // fields apart by single spaces, which is what log filters rely on.
  EXPECT_EQ(log, "GET /api/v1/x\\x0d\\x0aGET\\x20/forged\\x20200\\x0a\\\\\\u2028end 404\n");
}

TEST(Transport, StopDoesNotWaitForIdleOrSlowClients) {
  // Held by pointer so that the service can be destroyed at a chosen moment, and timed, while the
  // clients live on.
  auto service = std::make_unique<ServiceHarness>();
  std::string token = service->sign_in("a@example.org");
  std::vector<RawConnection> clients;
  for (int i = 0; i < 10; ++i) {
    clients.emplace_back(service->port());
    // Odd clients stop halfway through a head, even ones say nothing; the connection below adds a
    // third kind, idle after an answered request.
    if (i % 2) clients.back().send("GET /api/v1/me HTTP/1.1\r\nHo");
  }
  RawConnection kept_alive(service->port());
  kept_alive.send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                  "\r\n\r\n");
  ASSERT_TRUE(kept_alive.read_reply());
  auto start = std::chrono::steady_clock::now();
  service.reset();
  // Below half the idle timeout, so the shutdown cannot have waited for these connections to
  // expire.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Limits{}.idle_timeout / 2);
  for (auto& client : clients) EXPECT_TRUE(client.closed_within(1s));
  EXPECT_TRUE(kept_alive.closed_within(1s));
}

TEST(Transport, TlsServesHttpsWithTheSameLimits) {
  std::filesystem::path folder;
  Limits limits;
  limits.handshake_timeout = 2s;
  ServiceHarness service(
      [&](Config& config) {
        folder = config.ui_dir->parent_path();
        // Written inside the callback, so the files are there before the service is started with
        // this config.
        write_test_certificate(folder / "cert.pem", folder / "key.pem");
        config.tls_cert = (folder / "cert.pem").string();
        config.tls_key = (folder / "key.pem").string();
      },
      limits);
  httplib::SSLClient client("127.0.0.1", service.port());
  // The certificate is self-signed, so no authority the client knows could vouch for it.
  client.enable_server_certificate_verification(false);
  client.set_keep_alive(true);
  auto refused = client.Get("/api/v1/me");
  ASSERT_TRUE(refused) << httplib::to_string(refused.error());
  EXPECT_EQ(refused->status, 401);
  EXPECT_TRUE(json::parse(refused->body)["error"].is_string());
  std::string target = "https://127.0.0.1:" + std::to_string(service.port()) + "/auth/callback";
  auto signed_in =
      client.Post("/api/v1/auth/dev", "email=a%40example.org&redirect=" + uri_component(target),
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(signed_in);
  ASSERT_EQ(signed_in->status, 302);
  // Skips the redirect target and the seven characters after it; what remains is the token. The
  // client does not follow redirects unless told to, which is why the 302 and its Location can be
  // read here.
  std::string token = signed_in->get_header_value("Location").substr(target.size() + 7);
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  auto created = client.Post("/api/v1/orgs", auth, R"({"name":"Secure"})", "application/json");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201);
  auto me = client.Get("/api/v1/me", auth);
  ASSERT_TRUE(me);
  EXPECT_EQ(json::parse(me->body)["memberships"][0]["name"], "Secure");

  // Plain HTTP gets no answer, and neither plain nor silent clients are kept.
  RawConnection plain(service.port());
  plain.send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(plain.closed_within(3s));
  // The TLS layer may send an alert before closing, so some bytes are allowed as long as they are
  // not an HTTP reply.
  EXPECT_FALSE(plain.received().starts_with("HTTP/"));
  RawConnection silent(service.port());
  // This client never begins a handshake, so the 2 s handshake timeout set above is what has to
  // end it.
  EXPECT_TRUE(silent.closed_within(6s));

  // A certificate that cannot be loaded must leave the server invalid and unbound, rather than
  // serving without TLS. The copy gets a store and a port of its own, so it cannot collide with
  // the service still running.
  Config broken = service.config();
  broken.tls_cert = (folder / "missing.pem").string();
  broken.listen_port = 0;
  auto store = open_store((folder / "other.sqlite").string());
  ServiceServer server(broken, *store);
  EXPECT_FALSE(server.valid());
  EXPECT_EQ(server.bind(), -1);
}

TEST(Transport, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  Limits limits;
  limits.max_connections = 4;
  ServiceHarness service({}, limits);
  std::vector<RawConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(service.port());
    held.back().send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\n\r\n");
    // A connect can succeed before the service has accepted anything. Waiting for a reply makes
    // sure that this connection holds its slot before the next one is opened.
    ASSERT_TRUE(held.back().read_reply());
  }
  RawConnection extra(service.port());
  EXPECT_TRUE(extra.closed_within(3s));
  // Closed without a byte: there is no error reply at this stage.
  EXPECT_TRUE(extra.received().empty());
  held.clear();
  // Room again once they are gone.
  for (int i = 0; i < 50; ++i) {
    // The service notices the closed connections in its own time, so an attempt may still be
    // turned away. Up to 50 are made, 20 ms apart, and the first to get a reply ends the test; 401
    // is the normal answer without a token.
    RawConnection again(service.port());
    again.send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    if (auto reply = again.read_reply(1s)) {
      EXPECT_EQ(reply->status, 401);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "no connection accepted after the others closed";
}

TEST(Transport, ReleaseFilesComeWithTheirLength) {
  std::filesystem::path releases;
  ServiceHarness service([&](Config& config) {
    releases = config.ui_dir->parent_path() / "releases";
    std::filesystem::create_directories(releases);
    config.releases_dir = releases;
  });
  std::string installer(16 << 20, '\0');
  // The bytes run 0, 7, 14 and so on, wrapping at 256. As 7 and 256 share no factor, all 256
  // values occur, zero bytes and line ends among them, so handling the file as text would show.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
  std::ofstream(releases / "setup.exe", std::ios::binary) << installer;
  RawConnection connection(service.port());
  connection.send(
      "HEAD /api/updates/files/setup.exe HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /api/updates/files/setup.exe HTTP/1.1\r\nHost: x\r\n\r\n");
  // A HEAD reply carries the file's Content-Length but no body. The `true` has the reader stop
  // after the head; otherwise it would take the reply to the GET for those bytes.
  auto head = connection.read_reply(5s, true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->headers["content-length"], std::to_string(installer.size()));
  // No body followed the HEAD reply: the next bytes are the GET's reply.
  auto got = connection.read_reply(30s);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->headers["content-length"], std::to_string(installer.size()));
  EXPECT_EQ(got->headers["content-type"], "application/vnd.microsoft.portable-executable");
  // Compared with == inside EXPECT_TRUE, so that a mismatch does not print 16 MiB of binary twice.
  EXPECT_TRUE(got->body == installer);
}

// Fields sent after a chunked body (trailer fields) are dropped: none of
// them signs a request in, claims a coding or names an origin.
TEST(Transport, TrailerFieldsAreDropped) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  const std::string body = R"({"name":"Trailing"})";
  // Builds the same request with fields placed before or after the body. Both arguments must be
  // empty or end in CRLF, because they are inserted as they are.
  auto chunked_post = [&](const std::string& head_fields, const std::string& trailer) {
    return "POST /api/v1/orgs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
           "Transfer-Encoding: chunked\r\n" +
           head_fields + "\r\n" + chunked(body, 7, trailer);
  };
  std::string before = service.snapshot();
  RawConnection unsigned_in(service.port());
  // The token is valid but comes only in the trailer, so the request has to count as not signed
  // in.
  unsigned_in.send(chunked_post("", "Authorization: Bearer " + token + "\r\n"));
  auto refused = unsigned_in.read_reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(service.snapshot(), before);

  RawConnection signed_in(service.port());
  // This time the head carries the token, and each trailer field would leave a trace if it were
  // honoured: Origin an access-control header, Connection a closed connection, and
  // Content-Encoding a 415 instead of the 201.
  signed_in.send(chunked_post("Authorization: Bearer " + token + "\r\n",
                              std::string("Origin: ") + ServiceHarness::kWebOrigin +
                                  "\r\nConnection: close\r\nContent-Encoding: gzip\r\n"));
  auto created = signed_in.read_reply();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201) << created->body;
  EXPECT_FALSE(created->headers.contains("access-control-allow-origin"));
  EXPECT_NE(created->headers["connection"], "close");
  EXPECT_TRUE(signed_in.still_open_and_quiet());

  // What a handler is handed: the head's fields and the whole body, nothing else.
  RecordingTransport transport;
  RawConnection connection(transport.port());
  connection.send(chunked_post("X-Head: 1\r\n",
                               "Content-Encoding: gzip\r\nAuthorization: Bearer t\r\n"
                               "X-Tail: 1\r\n"));
  auto answered = connection.read_reply();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 204);
  auto requests = transport.requests();
  // Exactly one request: neither the trailer nor the end of the chunked body was taken for
  // another.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, body);
  EXPECT_TRUE(requests[0].has_header("X-Head"));
  for (const std::string name : {"Content-Encoding", "Authorization", "X-Tail"}) {
    EXPECT_FALSE(requests[0].has_header(name)) << name;
  }
}

TEST(Transport, AnHttp11RequestNamesOneHost) {
  ServiceHarness service;
  struct Case {
    std::string name;
    std::string head;
    int status;  // 401: it reached the route, which wants a sign-in
  };
  const std::string line = "GET /api/v1/me HTTP/1.1\r\n";
  // Repeating Host is refused even when both values agree, and in HTTP/1.0 too, while leaving it
  // out is refused only in HTTP/1.1. An empty value is accepted, as are a port and a bracketed
  // IPv6 address.
  const std::vector<Case> cases = {
      {"no Host", line + "\r\n", 400},
      {"two Hosts", line + "Host: a.example\r\nHost: b.example\r\n\r\n", 400},
      {"the same Host twice", line + "Host: a.example\r\nHost: a.example\r\n\r\n", 400},
      {"two Hosts in HTTP/1.0", "GET /api/v1/me HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"a Host that is no host", line + "Host: a.example/path\r\n\r\n", 400},
      {"a Host with a space", line + "Host: a example\r\n\r\n", 400},
      {"one Host", line + "Host: a.example\r\n\r\n", 401},
      {"a Host with a port", line + "Host: 127.0.0.1:8787\r\n\r\n", 401},
      {"an IPv6 Host", line + "Host: [::1]:8787\r\n\r\n", 401},
      {"an empty Host", line + "Host:\r\n\r\n", 401},
      {"HTTP/1.0 without Host", "GET /api/v1/me HTTP/1.0\r\n\r\n", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(service.port());
    connection.send(c.head);
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_TRUE(json::parse(reply->body)["error"].is_string()) << reply->body;
    // A request refused for its Host also ends the connection; the 401 cases make no claim about
    // that.
    if (c.status == 400) EXPECT_TRUE(connection.closed_within(5s));
  }
}

// One limit for the whole head: the request line, every field and the empty
// line, however they are split.
TEST(Transport, TheHeadLimitCountsTheWholeHead) {
  ServiceHarness service;
  // Read from the defaults, which the service also runs with here, so the test follows if the
  // limit is changed.
  const std::size_t limit = Limits{}.max_head_bytes;
  // A head of exactly `size` bytes, padded in one field or in fields of 100 bytes.
  auto head = [](std::size_t size, bool many_fields, std::size_t path_length = 0) {
    std::string start =
        "GET /api/v1/me?" + std::string(path_length, 'q') + " HTTP/1.1\r\nHost: x\r\n";
    std::string fields;
    while (start.size() + fields.size() + 2 < size) {
      // The 2 is the empty line that ends the head. With 203 bytes left and many fields, the first
      // takes 100. That leaves 103, and since another 100 would strand 3, too few for a field, the
      // last one takes all 103.
      std::size_t left = size - start.size() - fields.size() - 2;
      std::size_t field = many_fields ? std::min<std::size_t>(left, 100) : left;
      // "X-P: " and CRLF take 7 bytes; a shorter remainder widens the last field.
      if (field < 7 || left - field < 7) field = left;
      // `size` must leave at least 7 bytes after the request line and Host, or the unsigned
      // subtraction here would wrap around to a huge count.
      fields += "X-P: " + std::string(field - 7, 'p') + "\r\n";
    }
    return start + fields + "\r\n";
  };
  struct Case {
    std::string name;
    std::string head;
    int status;
  };
  // None of these carries a token, so 401 means that the head was accepted and reached the route.
  // In the last case half the limit sits in the request line and the rest in fields, so a limit
  // applied to each part separately would let it through.
  const std::vector<Case> cases = {
      {"one field, at the limit", head(limit, false), 401},
      {"many fields, at the limit", head(limit, true), 401},
      {"one field, a byte over", head(limit + 1, false), 431},
      {"many fields, a byte over", head(limit + 1, true), 431},
      {"many fields, half as much again", head(limit * 3 / 2, true), 431},
      {"a long line and long fields, each under the limit", head(limit + 1, true, limit / 2), 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the builder itself: a head a byte short would make the cases at the limit prove
    // nothing.
    if (c.status == 401) ASSERT_EQ(c.head.size(), limit);
    RawConnection connection(service.port());
    connection.send(c.head);
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    if (c.status == 431) EXPECT_TRUE(connection.closed_within(5s));
  }
}

// One address cannot take every connection; others are still served.
TEST(Transport, EachClientAddressHoldsAShareOfTheConnections) {
  ServiceHarness service([](Config& config) { config.connections_per_client = 3; });
  // False when the connection is closed without a reply, which is how a client over its share is
  // turned away. Without a token, 401 is the answer that shows it was served.
  auto served = [&](RawConnection& connection) {
    connection.send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\n\r\n");
    auto reply = connection.read_reply(3s);
    return reply && reply->status == 401;
  };
  std::vector<RawConnection> greedy;
  for (int i = 0; i < 3; ++i) {
    greedy.emplace_back(service.port(), std::nullopt, "127.0.0.2");
    // Waiting for the answer makes sure that the slot is taken before the next connection is
    // tried.
    ASSERT_TRUE(served(greedy.back()));
  }
  RawConnection fourth(service.port(), std::nullopt, "127.0.0.2");
  EXPECT_TRUE(fourth.closed_within(3s));
  EXPECT_TRUE(fourth.received().empty());

  auto start = std::chrono::steady_clock::now();
  // The first address still holds its three connections while this one, from another address, is
  // served.
  RawConnection other(service.port(), std::nullopt, "127.0.0.3");
  EXPECT_TRUE(served(other));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // The share comes back when a connection closes.
  greedy.pop_back();
  // The service may learn of the close a little later, so attempts are repeated. One that is
  // turned away is closed at the end of its round, so they do not pile up.
  for (int i = 0; i < 100; ++i) {
    RawConnection again(service.port(), std::nullopt, "127.0.0.2");
    if (served(again)) return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the address got no connection back after closing one";
}

// A file being sent holds a descriptor of its own, counted with the
// connections; past the limit the file is answered 503, and the log says so.
TEST(Transport, FilesBeingSentCountAgainstTheConnectionLimit) {
  std::filesystem::path releases;
  Limits limits;
  // Two slots in all: the idle connection and the downloader fill them, so the file itself finds
  // none left.
  limits.max_connections = 2;
  ServiceHarness service(
      [&](Config& config) {
        releases = config.ui_dir->parent_path() / "releases";
        std::filesystem::create_directories(releases);
        config.releases_dir = releases;
      },
      limits);
  std::ofstream(releases / "big.bin", std::ios::binary) << std::string(16 << 20, 'b');
  const std::string get_file = "GET /api/updates/files/big.bin HTTP/1.1\r\nHost: x\r\n\r\n";

  // Optional, so that the connection can be closed in the middle of the test by resetting it.
  auto idle = std::make_optional<RawConnection>(service.port());
  idle->send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(idle->read_reply());
  // A client that reads nothing of the file, so that it stays open.
  auto downloader = std::make_optional<RawConnection>(service.port(), 4096);
  std::ostringstream captured;
  auto* previous = std::clog.rdbuf(captured.rdbuf());
  downloader->send(get_file);
  auto busy = downloader->read_reply();
  // Restored before the ASSERT that follows, since a failure there would leave the test with
  // std::clog pointing at a local buffer.
  std::clog.rdbuf(previous);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->headers["retry-after"], "1");
  EXPECT_TRUE(json::parse(busy->body)["error"].is_string());
  EXPECT_EQ(captured.str(), "GET /api/updates/files/big.bin 503\n");

  // With the idle connection gone the file goes out; while it does, it and
  // its connection fill the limit.
  idle.reset();
  bool sending = false;
  for (int i = 0; i < 100 && !sending; ++i) {
    downloader->send(get_file);
    // Stops after the head, so the 16 MiB body of a 200 stays unread and the service has to keep
    // the file open.
    auto reply = downloader->read_reply(3s, true);
    ASSERT_TRUE(reply);
    sending = reply->status == 200;
    if (!sending) {
      // A 503 has a body too. It must be read past before the next request on this connection, or
      // its bytes would be taken for the start of the next reply.
      ASSERT_TRUE(downloader->skip(std::stoul(reply->headers["content-length"])));
      std::this_thread::sleep_for(20ms);
    }
  }
  ASSERT_TRUE(sending) << "the file was never sent";
  // One slot for the downloader's connection and one for its file make two, the whole limit.
  RawConnection refused(service.port());
  EXPECT_TRUE(refused.closed_within(3s));
  EXPECT_TRUE(refused.received().empty());

  // Both slots come back when the download ends.
  downloader.reset();
  for (int i = 0; i < 100; ++i) {
    // Both connections are open at the same time and both must be answered, so getting back a
    // single slot would not be enough.
    RawConnection again(service.port());
    again.send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\n\r\n");
    RawConnection also(service.port());
    also.send("GET /api/v1/roles HTTP/1.1\r\nHost: x\r\n\r\n");
    auto first = again.read_reply(1s);
    auto second = also.read_reply(1s);
    if (first && second) return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the download's slots were not given back";
}

TEST(ClientSlots, EachClientHoldsAShareAndFilesCountWithConnections) {
  // Five slots in all, and at most two for one client.
  ClientSlots slots(5, 2);
  struct Step {
    std::string what;  // "take A", "give A", "file", "unfile"
    bool expected;     // for takes: whether a slot was given
  };
  // "take" is refused for two different reasons. The third take of A fails on its share, with two
  // slots held in all; the second of C fails because A, B, C and a file already fill all five. A
  // file is refused when the total is reached, and "unfile" makes the room that D then gets. For
  // "give" and "unfile" the expected value is not looked at.
  const std::vector<Step> steps = {
      {"take A", true}, {"take A", true},  {"take A", false}, {"take B", true},
      {"file", true},   {"take C", true},  {"take C", false}, {"file", false},
      {"give A", true}, {"take B", true},  {"take D", false}, {"unfile", true},
      {"take D", true}, {"take D", false}, {"give C", true},  {"take A", true},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& [what, expected] = steps[i];
    SCOPED_TRACE(std::to_string(i) + ": " + what);
    // The last letter of a step names the client; the file steps do not use it.
    std::string client = what.substr(what.size() - 1);
    if (what.starts_with("take")) {
      EXPECT_EQ(slots.take_connection(client), expected);
    } else if (what.starts_with("give")) {
      slots.give_back_connection(client);
    } else if (what == "file") {
      EXPECT_EQ(slots.take_file(), expected);
    } else {
      slots.give_back_file();
    }
    // The total covers connections and files together and must hold after each step, not just at
    // the end.
    EXPECT_LE(slots.held(), 5u);
  }
  // Left at the end are two for A, two for B and one for D; C gave its slot back, and so did the
  // file.
  EXPECT_EQ(slots.held(), 5u);
  EXPECT_EQ(slots.held_by("A"), 2u);
  EXPECT_EQ(slots.held_by("B"), 2u);
  EXPECT_EQ(slots.held_by("C"), 0u);
  EXPECT_EQ(slots.held_by("D"), 1u);
}

TEST(ClientSlots, AClientIsItsAddressOrItsIpv6Network) {
  namespace ip = boost::asio::ip;
  // An IPv4 address written in IPv6 form counts as the IPv4 address, so a client cannot get a
  // second share through it. Other IPv6 addresses are cut to their first 64 bits: the two in
  // 2001:db8:1:2 share one key, and the one in 2001:db8:1:3 gets another.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "127.0.0.1"},
      {"127.0.0.2", "127.0.0.2"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto& [address, key] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(client_key(ip::make_address(address)), key);
  }
  // The open-file limit bounds the slots, leaving the reserve to the service.
  EXPECT_EQ(client_slot_total(1000, 1024, 64), 960u);
  // With plenty of descriptors the wanted 1000 stands; above, 1024 less the reserve of 64 gave
  // 960.
  EXPECT_EQ(client_slot_total(1000, 1u << 20, 64), 1000u);
  // The reserve is larger than the limit here, so plain subtraction would go below zero; the
  // result is held at 1.
  EXPECT_EQ(client_slot_total(1000, 50, 64), 1u);
}

TEST(TextRules, LimitsCountCharactersAndInvisibleNamesAreEmpty) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  // One character in two bytes, which is what lets the test tell a count of characters from a
  // count of bytes.
  std::string e_acute = "\xc3\xa9";
  std::string fifty, eighty_one;
  for (int i = 0; i < 50; ++i) fifty += e_acute;
  for (int i = 0; i < 81; ++i) eighty_one += e_acute;
  // Fifty characters, but 100 bytes. This is accepted while 81 characters are refused.
  auto created = service.post("/api/v1/orgs", owner, {{"name", fifty}});
  EXPECT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(service.post("/api/v1/orgs", owner, {{"name", eighty_one}}).status, 400);

  std::string before = service.snapshot();
  // A zero-width space, a byte order mark, a zero byte, and a mix with a no-break space and a
  // direction mark. The zero byte needs its length given, since a string built from the bare
  // literal would end before it and be empty.
  for (const std::string& name :
       {std::string("\xe2\x80\x8b"), std::string("\xef\xbb\xbf"), std::string("\0", 1),
        std::string("\xe2\x80\x8b\xc2\xa0\xe2\x80\x8e")}) {
    SCOPED_TRACE(name);
    auto reply = service.post("/api/v1/orgs", owner, {{"name", name}});
    EXPECT_EQ(reply.status, 400);
    // The message has to mention the field, so that the sender can tell what was refused.
    EXPECT_NE(reply.body["error"].get<std::string>().find("name"), std::string::npos);
  }
  EXPECT_EQ(service.snapshot(), before);
  // Stored trimmed of invisible edges.
  auto trimmed = service.post("/api/v1/orgs", owner,
                              {{"name",
                                "\xe2\x80\x8b"
                                "Brask\xef\xbb\xbf"}});
  // The literal above is written in two parts because B is also a hex digit: directly after \x8b
  // it would be read as part of the escape.
  ASSERT_EQ(trimmed.status, 201);
  auto me = service.get("/api/v1/me", owner);
  std::vector<std::string> names;
  for (const auto& m : me.body["memberships"]) names.push_back(m["name"].get<std::string>());
  // Just the two accepted names appear, and the one created second comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"Brask", fifty}));

  // The sign-in name: up to 100 characters, however many bytes.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += e_acute;
  std::string token = service.sign_in("named@example.org", hundred);
  // The name comes back whole: 100 characters in 200 bytes.
  EXPECT_EQ(service.get("/api/v1/me", token).body["user"]["display_name"], hundred);
}

}  // namespace
}  // namespace tallyhold::testing
