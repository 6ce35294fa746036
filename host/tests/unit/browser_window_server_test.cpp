// The browser backend's page server over real loopback sockets: the launch
// redirect, the gate, keep-alive, the page script, and the bridge socket.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/socket.h"
#include "shell/browser_window/page_server.h"
#include "shell/browser_window/websocket.h"

namespace tallyhold::shell::browser_window {
namespace {

using namespace std::chrono_literals;

// What the hooks saw, waited for from the test's thread.
struct Seen {
  // Held by the hooks while they write events or connection, and by wait_for while it counts,
  // since the hooks may run on a thread other than the test's.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  // Shared ownership keeps the object usable after its socket has closed, so a test can still call
  // send_text on it and see the call refused.
  std::shared_ptr<BridgeConnection> connection;

  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // Counts events since the fixture was set up, not new ones: after wait_for(1), wait_for(2) waits
  // for one more. Gives false after five seconds, so a missing event fails the test instead of
  // hanging it.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return events.size() >= count; });
  }
};

class PageServerTest : public ::testing::Test {
 protected:
  // SetUp and not a constructor, because ASSERT_EQ returns from the function it stands in, which a
  // constructor does not allow.
  void SetUp() override {
    ServerHooks hooks;
    hooks.serve = [](std::string_view path) {
      if (path == "/") {
        const std::string html = "<html><head><title>t</title></head></html>";
        return SchemeResponse{200, "text/html", {html.begin(), html.end()}};
      }
      if (path == "/boom") throw std::runtime_error("broken table");
      // The two-byte body is what the HEAD and GET tests on /missing count on: Content-Length 2
      // and the text "no".
      return SchemeResponse{404, "text/plain", {'n', 'o'}};
    };
    hooks.page_script = "/* page script */";
    hooks.on_open = [this](std::shared_ptr<BridgeConnection> connection) {
      {
        // The inner scope gives the mutex back before add() locks it again; std::mutex is not
        // recursive. Storing the connection before the event is added means a test that has waited
        // for "open" finds the pointer set.
        std::lock_guard lock(seen_.mutex);
        seen_.connection = connection;
      }
      seen_.add("open " + connection->label());
    };
    hooks.on_text = [this](std::shared_ptr<BridgeConnection>, std::string text) {
      seen_.add("text " + text);
    };
    hooks.on_close = [this](std::shared_ptr<BridgeConnection> connection) {
      seen_.add("close " + connection->label());
    };
    auto listening = net::listen_loopback();
    ASSERT_EQ(listening.error, "");
    server_ = std::make_unique<PageServer>(std::move(listening), std::move(hooks));
    // The secret of "main" is spent a few lines below to get cookie_, while "second" stays unspent
    // for the test of the launch address.
    server_->set_secret("main", "aaaa");
    server_->set_secret("second", "ffff");
    // Ends in a line break, as cookie_ does, so tests can join header fields freely and close the
    // head with one more "\r\n". It must be built after the server, whose port it carries.
    host_ = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
    // The main window has launched: its page holds the cookie from then on.
    cookie_ = "Cookie: tallyhold_window=" +
              cookie_from(request("GET /?launch=aaaa HTTP/1.1\r\n" + host_ + "\r\n")) + "\r\n";
  }

  // The cookie secret a launch answer sets.
  static std::string cookie_from(const std::string& reply) {
    // The leading line break ties the match to the start of a header line. Without such a field
    // the result is empty, and requests built from it carry an empty cookie.
    const std::string field = "\r\nSet-Cookie: tallyhold_window=";
    const auto at = reply.find(field);
    if (at == std::string::npos) return {};
    const auto start = at + field.size();
    // Cuts at the first semicolon, so "abc; HttpOnly" gives "abc". Without a semicolon the count
    // becomes huge and substr stops at the end of the reply.
    return reply.substr(start, reply.find(';', start) - start);
  }

  net::Socket connect() {
    auto socket = net::connect_loopback(server_->port());
    // Bounds each receive, so a server that stays silent ends a test with a failed check and not a
    // hang.
    net::set_receive_timeout(socket, 5s);
    return socket;
  }

  // One answer: the head and as much body as Content-Length says (none for HEAD).
  static std::string answer(const net::Socket& socket, std::string& buffer, bool body = true) {
    std::array<char, 4096> chunk{};
    while (true) {
      // The buffer is searched before anything is received, because an earlier read may already
      // have brought in the whole next answer; receiving first would then wait for bytes that
      // never come.
      const auto end = buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        // A missing field gives npos, which is not below end, so the length counts as 0. The 16
        // skips "Content-Length: ", and stoul stops at the line break after the digits.
        const auto length_at = buffer.find("Content-Length: ");
        const std::size_t length =
            body && length_at < end ? std::stoul(buffer.substr(length_at + 16)) : 0;
        // With the head's blank line found at 100 and a length of 2, the answer is complete at 106
        // bytes: 100, the four of the blank line, and the body.
        if (buffer.size() >= end + 4 + length) {
          auto out = buffer.substr(0, end + 4 + length);
          // Takes out this answer alone; bytes of a following one stay in the caller's buffer for
          // the next call.
          buffer.erase(0, end + 4 + length);
          return out;
        }
      }
      const long got = net::receive_some(socket, chunk.data(), chunk.size());
      // On a close, an error or the timeout the caller gets the partial text, which then shows in
      // the failed check's message.
      if (got <= 0) return std::exchange(buffer, {});
      buffer.append(chunk.data(), static_cast<std::size_t>(got));
    }
  }

  // Opens a fresh connection per call, so no state of an earlier request's connection can affect
  // the result. Tests of keep-alive use connect() and answer() directly.
  std::string request(const std::string& text) {
    auto socket = connect();
    EXPECT_TRUE(net::send_all(socket, text));
    std::string buffer;
    return answer(socket, buffer);
  }

  // Members are destroyed in reverse order: the server goes before seen_, which its hooks write
  // to, and before the network startup its sockets depend on.
  net::NetworkStartup startup_;
  Seen seen_;
  std::unique_ptr<PageServer> server_;
  std::string host_;
  std::string cookie_;
};

TEST_F(PageServerTest, TheLaunchAddressWorksOnceAndSetsACookieOfItsOwn) {
  const auto reply = request("GET /?launch=ffff HTTP/1.1\r\n" + host_ + "\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 303 ")) << reply;
  EXPECT_NE(reply.find("\r\nLocation: /\r\n"), std::string::npos) << reply;
  const auto cookie = cookie_from(reply);
  // The cookie is a new value of 64 characters, not the four-character launch secret handed back.
  EXPECT_EQ(cookie.size(), 64u) << reply;
  EXPECT_NE(reply.find("; HttpOnly; SameSite=Strict; Path=/\r\n"), std::string::npos) << reply;
  // The launch secret was in a command line: a second use, or as a cookie, gets nothing.
  EXPECT_TRUE(
      request("GET /?launch=ffff HTTP/1.1\r\n" + host_ + "\r\n").starts_with("HTTP/1.1 403 "));
  EXPECT_TRUE(request("GET / HTTP/1.1\r\n" + host_ + "Cookie: tallyhold_window=ffff\r\n\r\n")
                  .starts_with("HTTP/1.1 403 "));
  EXPECT_TRUE(
      request("GET / HTTP/1.1\r\n" + host_ + "Cookie: tallyhold_window=" + cookie + "\r\n\r\n")
          .starts_with("HTTP/1.1 200 "));
}

TEST_F(PageServerTest, AnswersOnlyRequestsWithTheSecretOnTheExactHost) {
  EXPECT_TRUE(request("GET / HTTP/1.1\r\n" + host_ + "\r\n").starts_with("HTTP/1.1 403 "));
  EXPECT_TRUE(
      request("GET /?launch=bbbb HTTP/1.1\r\n" + host_ + "\r\n").starts_with("HTTP/1.1 403 "));
  // The cookie is valid here, so the refusal comes from the Host field alone.
  EXPECT_TRUE(request("GET / HTTP/1.1\r\nHost: evil.example\r\n" + cookie_ + "\r\n")
                  .starts_with("HTTP/1.1 421 "));
  EXPECT_TRUE(request("GET / HTTP/1.1\r\n" + host_ + cookie_ + "Content-Length: 3\r\n\r\nabc")
                  .starts_with("HTTP/1.1 400 "));
  EXPECT_TRUE(request("GARBAGE\r\n\r\n").starts_with("HTTP/1.1 400 "));
  // This request has neither the right Host nor a cookie, yet gets 431: the size limit applies
  // before those checks.
  EXPECT_TRUE(request("GET / HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n")
                  .starts_with("HTTP/1.1 431 "));
  // A failing asset lookup is an error answer, not a dead server.
  EXPECT_TRUE(
      request("GET /boom HTTP/1.1\r\n" + host_ + cookie_ + "\r\n").starts_with("HTTP/1.1 500 "));
  // A window whose secret was dropped gets nothing more.
  server_->drop_secret("main");
  EXPECT_TRUE(
      request("GET / HTTP/1.1\r\n" + host_ + cookie_ + "\r\n").starts_with("HTTP/1.1 403 "));
}

TEST_F(PageServerTest, ServesPagesWithTheScriptFirstOnAKeptAliveConnection) {
  auto socket = connect();
  const std::string cookie = cookie_;
  // Both requests go out in one write, so the server must keep the second while it answers the
  // first, and answer in order.
  ASSERT_TRUE(net::send_all(socket, "GET / HTTP/1.1\r\n" + host_ + cookie +
                                        "\r\nGET /__tallyhold/page.js HTTP/1.1\r\n" + host_ +
                                        cookie + "\r\n"));
  std::string buffer;
  const auto page = answer(socket, buffer);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << page;
  EXPECT_NE(page.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(page.find("Cache-Control: no-store\r\n"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy: frame-src 'self'\r\n"), std::string::npos);
  // The script tag stands directly after the opening head tag, ahead of the page's own elements,
  // so the page script runs before scripts of the page.
  EXPECT_TRUE(page.ends_with(
      "<html><head><script src=\"/__tallyhold/page.js\"></script><title>t</title></head></html>"))
      << page;
  const auto script = answer(socket, buffer);
  EXPECT_TRUE(script.starts_with("HTTP/1.1 200 ")) << script;
  EXPECT_NE(script.find("Content-Type: text/javascript"), std::string::npos);
  EXPECT_TRUE(script.ends_with("/* page script */"));

  ASSERT_TRUE(net::send_all(socket, "HEAD /missing HTTP/1.1\r\n" + host_ + cookie + "\r\n"));
  // A HEAD answer announces two bytes but sends none. With body left true, answer() would wait for
  // them until the receive timeout.
  const auto missing = answer(socket, buffer, false);
  EXPECT_TRUE(missing.starts_with("HTTP/1.1 404 ")) << missing;
  EXPECT_NE(missing.find("Content-Length: 2\r\n"), std::string::npos);
  EXPECT_TRUE(missing.ends_with("\r\n\r\n"));
  // HEAD sent no body: the connection carries the next answer right after.
  ASSERT_TRUE(net::send_all(socket, "GET /missing HTTP/1.1\r\n" + host_ + cookie + "\r\n"));
  EXPECT_TRUE(answer(socket, buffer).ends_with("\r\n\r\nno"));
}

TEST_F(PageServerTest, EachWindowLoadsItsOwnPageScript) {
  server_->set_secret("sized", "cccc", "/* sized window */");
  const auto sized = "Cookie: tallyhold_window=" +
                     cookie_from(request("GET /?launch=cccc HTTP/1.1\r\n" + host_ + "\r\n")) +
                     "\r\n";
  const auto script_for = [this](const std::string& cookie) {
    return request("GET /__tallyhold/page.js HTTP/1.1\r\n" + host_ + cookie + "\r\n");
  };
  EXPECT_TRUE(script_for(sized).ends_with("\r\n\r\n/* sized window */"));
  EXPECT_TRUE(script_for(cookie_).ends_with("\r\n\r\n/* page script */"));
  // Once the window is gone, its label opened again without one gets the common script.
  server_->drop_secret("sized");
  server_->set_secret("sized", "dddd");
  const auto again = "Cookie: tallyhold_window=" +
                     cookie_from(request("GET /?launch=dddd HTTP/1.1\r\n" + host_ + "\r\n")) +
                     "\r\n";
  EXPECT_TRUE(script_for(again).ends_with("\r\n\r\n/* page script */"));
}

// Builds a client frame: first byte, mask bit with length, four mask bytes, then the payload XORed
// with the mask. masked(0x89, "hi") gives 89 82 01 02 03 04 69 6b. The payload must stay below 126
// bytes, as the values 126 and 127 announce a longer length field.
std::string masked(std::uint8_t first, std::string_view payload) {
  const std::string mask = "\x01\x02\x03\x04";
  std::string out{static_cast<char>(first), static_cast<char>(0x80 | payload.size())};
  out += mask;
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i % 4]);
  return out;
}

TEST_F(PageServerTest, TheBridgeSocketCarriesMessagesBothWays) {
  auto socket = connect();
  const auto origin = "Origin: http://127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  ASSERT_TRUE(net::send_all(
      socket,
      "GET /__tallyhold/bridge HTTP/1.1\r\n" + host_ + origin + cookie_ +
          "Upgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
  std::string buffer;
  const auto upgrade = answer(socket, buffer);
  EXPECT_TRUE(upgrade.starts_with("HTTP/1.1 101 ")) << upgrade;
  // The accept value follows from the request's key: the Base64 form of the SHA-1 of the key
  // joined with the protocol's fixed GUID. Another key needs another value here.
  EXPECT_NE(upgrade.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);
  // The upgrade answer reaching the client does not prove that on_open has run, so the test waits
  // before it reads events or connection.
  ASSERT_TRUE(seen_.wait_for(1));
  EXPECT_EQ(seen_.events[0], "open main");

  ASSERT_TRUE(net::send_all(socket, masked(0x81, "{\"id\":1}")));
  ASSERT_TRUE(seen_.wait_for(2));
  EXPECT_EQ(seen_.events[1], "text {\"id\":1}");

  // Sent before the ping and the close frame, which fixes the order of the three frames expected
  // back.
  ASSERT_TRUE(seen_.connection->send_text("reply"));
  ASSERT_TRUE(net::send_all(socket, masked(0x89, "hi")));
  ASSERT_TRUE(net::send_all(socket, masked(0x88, "")));
  // Starts from what answer() left over, since frame bytes may have arrived together with the
  // upgrade head.
  std::string received = buffer;
  std::array<char, 256> chunk{};
  while (true) {
    const long got = net::receive_some(socket, chunk.data(), chunk.size());
    if (got <= 0) break;
    received.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // Three unmasked server frames of 7, 4 and 4 bytes: the text, a pong that repeats the ping's
  // "hi", and a close with status 0x03e8, which is 1000, a normal end.
  EXPECT_EQ(received, std::string("\x81\x05reply\x8a\x02hi\x88\x02\x03\xe8", 15));
  ASSERT_TRUE(seen_.wait_for(3));
  EXPECT_EQ(seen_.events[2], "close main");
  EXPECT_FALSE(seen_.connection->send_text("too late"));
}

TEST_F(PageServerTest, AnUnmaskedFrameEndsTheBridgeWithAProtocolError) {
  auto socket = connect();
  const auto origin = "Origin: http://127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  // The frame travels in the same write as the upgrade request, so the server must treat bytes
  // after the head as bridge data. Its length byte 0x02 lacks the mask bit 0x80.
  ASSERT_TRUE(net::send_all(
      socket,
      "GET /__tallyhold/bridge HTTP/1.1\r\n" + host_ + origin + cookie_ +
          "Upgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: a2V5a2V5a2V5a2V5a2V5aw==\r\n\r\n" +
          std::string("\x81\x02hi", 4)));
  std::string received;
  std::array<char, 256> chunk{};
  while (true) {
    const long got = net::receive_some(socket, chunk.data(), chunk.size());
    if (got <= 0) break;
    received.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // The received text also holds the 101 head, hence ends_with. The close status 0x03ea is 1002, a
  // protocol error.
  EXPECT_TRUE(received.ends_with(std::string("\x88\x02\x03\xea", 4))) << received;
  ASSERT_TRUE(seen_.wait_for(2));
  // Directly after "open main" comes the close: the payload "hi" was never handed to on_text.
  EXPECT_EQ(seen_.events[1], "close main");
}

}  // namespace
}  // namespace tallyhold::shell::browser_window
