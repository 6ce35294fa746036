// The pure parts of the browser-window backend: SHA-1 and Base64 for the
// WebSocket handshake, request heads, the page gate, WebSocket frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/browser_window/http_request.h"
#include "shell/browser_window/page_gate.h"
#include "shell/browser_window/sha1.h"
#include "shell/browser_window/websocket.h"

namespace tallyhold::shell::browser_window {
namespace {

// Writes the high half of each byte first, in lower case like the expected digests: 0xda becomes
// "da".
std::string hex(const std::array<std::uint8_t, 20>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : digest) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

TEST(Sha1, MatchesTheStandardVectors) {
  // A block has 64 bytes, and the padding needs one marker byte plus eight for the length: 55 + 9
  // = 64 just fits, 56 + 9 = 65 does not. A million bytes fill exactly 15625 blocks, so there the
  // padding forms a block of its own.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // 55 and 56 bytes: the padding's length field fits, or needs one more block.
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [input, digest] : cases) {
    // Reports the length instead of the input, which may be a million characters long.
    EXPECT_EQ(hex(sha1(input)), digest) << input.size() << " bytes";
  }
}

TEST(Base64, PadsEachRemainder) {
  // One byte left over gives two characters and "==", two give three and "=". The last row has
  // bytes above 0x7f, which must be treated as unsigned: ff fe fd splits into 63, 63, 59, 61, that
  // is "//79".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [input, encoded] : cases) EXPECT_EQ(base64(input), encoded) << input;
}

TEST(WebSocketHandshake, AcceptKeyOfTheRfcExample) {
  // The key goes in as the text of the header, not decoded first. The server appends the
  // protocol's fixed identifier, hashes the result with SHA-1 and encodes the 20-byte digest as
  // Base64.
  EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(RequestHead, FindsTheEndOfTheHead) {
  // The last CRLF only ends the Host line; without an empty line after it the head is incomplete
  // and more bytes are needed.
  EXPECT_EQ(head_end("GET / HTTP/1.1\r\nHost: x\r\n"), std::nullopt);
  // The result is the offset just past the empty line, where "rest" begins: 14 characters of
  // request line plus 4. Bare line feeds are accepted as well, giving 14 + 2 = 16 below.
  EXPECT_EQ(head_end("GET / HTTP/1.1\r\n\r\nrest"), 18u);
  EXPECT_EQ(head_end("GET / HTTP/1.1\n\nrest"), 16u);
}

TEST(RequestHead, ParsesTheLineAndFieldsWithLowerCaseNames) {
  // The cookie value has spaces on both sides that must be trimmed, and the last two fields differ
  // only in the case of their names, so they count as one repeated field.
  const auto head = parse_request_head(
      "GET /assets/a.js?x=1 HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nCookie:  a=b; c=d  \r\n"
      "X-Two: 1\r\nx-two: 2\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->target, "/assets/a.js?x=1");
  EXPECT_EQ(head->version, "HTTP/1.1");
  EXPECT_EQ(single_field(*head, "host"), "127.0.0.1:5000");
  EXPECT_EQ(single_field(*head, "cookie"), "a=b; c=d");
  // A repeated field has no single value, so the caller gets nothing instead of an arbitrary one
  // of the two. The gate test below expects a request with two Host fields to be turned away.
  EXPECT_EQ(single_field(*head, "x-two"), std::nullopt);  // repeated
  EXPECT_EQ(field_values(*head, "x-two"), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_EQ(single_field(*head, "missing"), std::nullopt);
}

TEST(RequestHead, RefusesMalformedHeads) {
  // Each text has one defect, so a row that parses points at the rule that was lost. The folded
  // row continues a field on a line that starts with a space.
  const std::vector<std::string> cases{
      "GET / HTTP/1.1\r\nHost: a\r\n",  // no blank line
      "GET /\r\n\r\n",                  // no version
      "GET / HTTP/2\r\n\r\n",           // not HTTP/1.x
      "G(T / HTTP/1.1\r\n\r\n",         // method not a token
      "GET /a b HTTP/1.1\r\n\r\n",      // space in the target
      "GET /\x01 HTTP/1.1\r\n\r\n",     // control byte in the target
      "GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n",
      "GET / HTTP/1.1\r\n: empty name\r\n\r\n",
      "GET / HTTP/1.1\r\nno colon\r\n\r\n",
      "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
      "GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n",
  };
  for (const auto& text : cases) EXPECT_EQ(parse_request_head(text), std::nullopt) << text;
}

TEST(RequestHead, CookiesQueriesAndTokens) {
  EXPECT_EQ(cookie_value("a=1; tallyhold_window=s3cret; b=2", "tallyhold_window"), "s3cret");
  // Quotes around a cookie value are not part of it.
  EXPECT_EQ(cookie_value("tallyhold_window=\"quoted\"", "tallyhold_window"), "quoted");
  // The name has to match as a whole, not as the end of a longer one, and a piece without "=" is
  // passed over.
  EXPECT_EQ(cookie_value("xtallyhold_window=1; other", "tallyhold_window"), std::nullopt);
  EXPECT_EQ(cookie_value("", "a"), std::nullopt);

  EXPECT_EQ(target_path("/a/b?c=d#e"), "/a/b");
  EXPECT_EQ(target_path("/"), "/");
  EXPECT_EQ(query_value("/?launch=abc&x=1", "launch"), "abc");
  // The fragment is cut off before the value is read.
  EXPECT_EQ(query_value("/?x=1&launch=abc#frag", "launch"), "abc");
  EXPECT_EQ(query_value("/?xlaunch=abc", "launch"), std::nullopt);
  // A name without a value gives an empty string, while a missing name gives nothing; callers can
  // tell the two apart.
  EXPECT_EQ(query_value("/?launch", "launch"), "");
  EXPECT_EQ(query_value("/", "launch"), std::nullopt);

  // The field is read as a comma-separated list and compared without regard to case, but only
  // whole entries match.
  EXPECT_TRUE(has_token("keep-alive, Upgrade", "upgrade"));
  EXPECT_FALSE(has_token("keep-alive, upgraded", "upgrade"));
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  // A secret that merely begins with the right characters is refused too.
  EXPECT_FALSE(same_secret("abc", "abcd"));
}

// One request and what the gate should make of it. The label and path are compared only for
// verdicts that admit the request, so refused rows leave them empty.
struct GateCase {
  const char* name;
  std::string request;
  Verdict verdict;
  std::string label;
  std::string path;
};

TEST(PageGate, AdmitsOnlyTheWindowsOwnRequestsOnTheExactAddress) {
  // Each window has its own secret, and the one a request presents decides which label it is
  // given.
  const std::vector<WindowSecret> secrets{{"main", "aaaa"}, {"other", "bbbb"}};
  // These pieces each end with a line break, so rows can join them in any number; the loop adds
  // the empty line that ends the head.
  const std::string host = "Host: 127.0.0.1:4000\r\n";
  const std::string cookie = "Cookie: tallyhold_window=aaaa\r\n";
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string origin = "Origin: http://127.0.0.1:4000\r\n";
  // A launch address carries the secret in its query and needs no cookie; later requests need the
  // cookie. The Host must be the exact loopback address with its port, because a foreign name that
  // resolves to loopback still arrives under its own name. Assets may come without an Origin,
  // since browsers omit it on plain page loads, but the bridge requires one.
  const std::vector<GateCase> cases{
      {"launch with a known secret", "GET /?launch=bbbb HTTP/1.1\r\n" + host, Verdict::launch,
       "other", "/"},
      {"launch keeps the path", "GET /inventory?launch=aaaa HTTP/1.1\r\n" + host, Verdict::launch,
       "main", "/inventory"},
      {"launch with an unknown secret", "GET /?launch=cccc HTTP/1.1\r\n" + host, Verdict::refused,
       "", ""},
      {"launch with an empty secret", "GET /?launch= HTTP/1.1\r\n" + host, Verdict::refused, "",
       ""},
      {"asset with the cookie", "GET /assets/x.js HTTP/1.1\r\n" + host + cookie, Verdict::asset,
       "main", "/assets/x.js"},
      {"asset with the cookie and own Origin",
       "GET /assets/x.js HTTP/1.1\r\n" + host + cookie + origin, Verdict::asset, "main",
       "/assets/x.js"},
      {"HEAD with the cookie", "HEAD / HTTP/1.1\r\n" + host + cookie, Verdict::asset, "main", "/"},
      {"no cookie", "GET / HTTP/1.1\r\n" + host, Verdict::refused, "", ""},
      {"a wrong cookie", "GET / HTTP/1.1\r\n" + host + "Cookie: tallyhold_window=aaab\r\n",
       Verdict::refused, "", ""},
      {"a foreign Origin with the cookie",
       "GET / HTTP/1.1\r\n" + host + cookie + "Origin: http://evil.example\r\n", Verdict::refused,
       "", ""},
      {"another port's Origin",
       "GET / HTTP/1.1\r\n" + host + cookie + "Origin: http://127.0.0.1:4001\r\n", Verdict::refused,
       "", ""},
      {"a rebinding name as Host", "GET / HTTP/1.1\r\nHost: evil.example:4000\r\n" + cookie,
       Verdict::misdirected, "", ""},
      {"localhost as Host", "GET / HTTP/1.1\r\nHost: localhost:4000\r\n" + cookie,
       Verdict::misdirected, "", ""},
      {"Host without the port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie,
       Verdict::misdirected, "", ""},
      {"no Host", "GET / HTTP/1.1\r\n" + cookie, Verdict::misdirected, "", ""},
      {"two Hosts", "GET / HTTP/1.1\r\n" + host + host + cookie, Verdict::misdirected, "", ""},
      {"POST", "POST / HTTP/1.1\r\n" + host + cookie, Verdict::bad_method, "", ""},
      {"absolute-form target", "GET http://127.0.0.1:4000/ HTTP/1.1\r\n" + host + cookie,
       Verdict::bad_request, "", ""},
      {"bridge upgrade", "GET /__tallyhold/bridge HTTP/1.1\r\n" + host + cookie + origin + upgrade,
       Verdict::websocket, "main", "/__tallyhold/bridge"},
      {"bridge without Origin", "GET /__tallyhold/bridge HTTP/1.1\r\n" + host + cookie + upgrade,
       Verdict::refused, "", ""},
      {"bridge from a foreign Origin",
       "GET /__tallyhold/bridge HTTP/1.1\r\n" + host + cookie + "Origin: https://evil.example\r\n" +
           upgrade,
       Verdict::refused, "", ""},
      {"bridge without the cookie",
       "GET /__tallyhold/bridge HTTP/1.1\r\n" + host + origin + upgrade, Verdict::refused, "", ""},
      {"bridge without an upgrade", "GET /__tallyhold/bridge HTTP/1.1\r\n" + host + cookie + origin,
       Verdict::bad_request, "", ""},
  };
  for (const auto& c : cases) {
    const auto head = parse_request_head(c.request + "\r\n");
    // Every row is a well-formed head, so a parse failure here means a mistyped row, and the
    // dereference below needs a value.
    ASSERT_TRUE(head) << c.name;
    // The port must agree with the one in the Host and Origin pieces above.
    const auto decision = decide(*head, 4000, secrets);
    EXPECT_EQ(decision.verdict, c.verdict) << c.name << ": " << decision.reason;
    if (c.verdict == Verdict::launch || c.verdict == Verdict::asset ||
        c.verdict == Verdict::websocket) {
      EXPECT_EQ(decision.label, c.label) << c.name;
      EXPECT_EQ(decision.path, c.path) << c.name;
    }
  }
}

TEST(PageGate, TheCookieIsHttpOnlyStrictAndSiteWide) {
  // HttpOnly keeps the secret from page scripts, SameSite=Strict keeps it off requests that other
  // sites start, and Path=/ sends it with the assets and the bridge alike.
  EXPECT_EQ(secret_cookie("abc"), "tallyhold_window=abc; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(loopback_authority(8080), "127.0.0.1:8080");
}

// A client frame as a browser sends it: masked with `mask`.
std::string client_frame(std::uint8_t first, std::string_view payload,
                         std::string_view mask = "\x37\xfa\x21\x3d") {
  std::string out;
  // The first byte is taken raw so that tests can build invalid frames: 0x82 is a final binary
  // frame, 0x09 a ping without the final bit, 0xC1 a final text frame with an extension bit set.
  out.push_back(static_cast<char>(first));
  // The high bit of the second byte says that the frame is masked. Its other seven bits hold a
  // length up to 125; 126 announces a 16-bit length and 127 a 64-bit one.
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    // The most significant byte goes first: 65536 is written as 00 00 00 00 00 01 00 00.
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(
          static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
    }
  }
  out.append(mask);
  // The mask repeats every four bytes, so it must be four bytes long. Applying it twice restores
  // the payload: "H" is 0x48, and 0x48 ^ 0x37 = 0x7f, the first payload byte in the next test.
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i % 4]);
  return out;
}

TEST(WebSocketFrames, ReadsTheRfcsMaskedHello) {
  // Two header bytes, four mask bytes and five of payload make 11. 0x85 is the mask bit plus the
  // length 5.
  const std::string bytes("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
  const auto read = read_client_frame(bytes, 1024);
  ASSERT_EQ(read.status, ReadStatus::frame);
  EXPECT_TRUE(read.frame.fin);
  EXPECT_EQ(read.frame.opcode, Opcode::text);
  EXPECT_EQ(read.frame.payload, "Hello");
  EXPECT_EQ(read.consumed, 11u);
}

TEST(WebSocketFrames, ReadsEachLengthFormAndWaitsForWholeFrames) {
  // The sizes sit on both sides of each change of length form: 125 and 126, 65535 and 65536.
  for (const std::size_t size : {0u, 125u, 126u, 65535u, 65536u, 200000u}) {
    const std::string payload(size, 'p');
    const auto bytes = client_frame(0x82, payload) + "next";
    // The second cut drops "next" and the frame's last byte. For the empty payload that byte
    // belongs to the mask, so even a frame without data has to wait for its whole header.
    for (const std::size_t cut : {std::size_t{1}, bytes.size() - 5}) {
      EXPECT_EQ(read_client_frame(std::string_view(bytes).substr(0, cut), 1 << 20).status,
                ReadStatus::incomplete)
          << size << " cut at " << cut;
    }
    const auto read = read_client_frame(bytes, 1 << 20);
    ASSERT_EQ(read.status, ReadStatus::frame) << size;
    EXPECT_EQ(read.frame.opcode, Opcode::binary);
    EXPECT_EQ(read.frame.payload, payload);
    // The four bytes of "next" stay unconsumed, as the start of a following frame would.
    EXPECT_EQ(read.consumed, bytes.size() - 4);
  }
}

TEST(WebSocketFrames, RefusesWhatAClientMayNotSend) {
  const std::string unmasked("\x81\x05Hello", 7);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
  };
  // 1002 is the protocol-error code and 1009 the one for a message that is too big. The long ping
  // has 126 bytes, well below the limit of 1000 passed in, so it is refused by the 125-byte rule
  // for control frames and not for its size.
  const std::vector<Case> cases{
      {"unmasked", unmasked, 1002},
      {"extension bit", client_frame(0xC1, "x"), 1002},
      {"unknown opcode", client_frame(0x83, "x"), 1002},
      {"fragmented ping", client_frame(0x09, "x"), 1002},
      {"long ping", client_frame(0x89, std::string(126, 'x')), 1002},
      {"too big", client_frame(0x81, std::string(2000, 'x')), 1009},
  };
  for (const auto& c : cases) {
    const auto read = read_client_frame(c.bytes, 1000);
    EXPECT_EQ(read.status, ReadStatus::invalid) << c.name;
    EXPECT_EQ(read.close_code, c.code) << c.name;
  }
}

TEST(WebSocketFrames, WritesUnmaskedFramesInEachLengthForm) {
  EXPECT_EQ(server_frame(Opcode::text, "Hello"), std::string("\x81\x05Hello", 7));
  const auto medium = server_frame(Opcode::text, std::string(300, 'a'));
  // 0x7e is 126 without the mask bit, followed by 300 as 01 2c; four header bytes and the payload
  // give 304.
  EXPECT_EQ(medium.substr(0, 4), std::string("\x81\x7e\x01\x2c", 4));
  EXPECT_EQ(medium.size(), 304u);
  const auto large = server_frame(Opcode::binary, std::string(70000, 'a'));
  // 70000 is 0x11170. The explicit length of 10 is needed because the expected header contains
  // zero bytes, which would end a plain string literal early.
  EXPECT_EQ(large.substr(0, 10), std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
  // A close frame carries its code as two payload bytes, high byte first: 1000 is 03 e8.
  EXPECT_EQ(close_frame(1000), std::string("\x88\x02\x03\xe8", 4));
}

TEST(WebSocketMessages, JoinsFragmentsAndAnswersControlFramesBetween) {
  MessageAssembler assembler(100);
  EXPECT_EQ(assembler.take({false, Opcode::text, "Hel"}).kind, MessageAssembler::Step::nothing);
  // A ping between two fragments is handed out at once and must leave the collected "Hel"
  // untouched.
  const auto ping = assembler.take({true, Opcode::ping, "p"});
  EXPECT_EQ(ping.kind, MessageAssembler::Step::ping);
  EXPECT_EQ(ping.payload, "p");
  EXPECT_EQ(assembler.take({false, Opcode::continuation, "l"}).kind,
            MessageAssembler::Step::nothing);
  const auto message = assembler.take({true, Opcode::continuation, "o"});
  EXPECT_EQ(message.kind, MessageAssembler::Step::message);
  EXPECT_EQ(message.payload, "Hello");
  // The last frame is a continuation and does not say what it continues, so the kind has to be
  // remembered from the first fragment.
  EXPECT_TRUE(message.text);

  // The finished message must be cleared away; otherwise this frame would look like a new message
  // begun inside an old one.
  const auto whole = assembler.take({true, Opcode::binary, "b"});
  EXPECT_EQ(whole.kind, MessageAssembler::Step::message);
  EXPECT_FALSE(whole.text);
  EXPECT_EQ(assembler.take({true, Opcode::close, ""}).kind, MessageAssembler::Step::close);
}

TEST(WebSocketMessages, RefusesBrokenSequencesAndOversizedMessages) {
  {
    MessageAssembler assembler(100);
    // A continuation with no message begun has nothing to continue.
    EXPECT_EQ(assembler.take({true, Opcode::continuation, "x"}).kind,
              MessageAssembler::Step::invalid);
  }
  {
    MessageAssembler assembler(100);
    assembler.take({false, Opcode::text, "x"});
    // A new data frame may not begin while a fragmented message is still open.
    EXPECT_EQ(assembler.take({true, Opcode::text, "y"}).kind, MessageAssembler::Step::invalid);
  }
  {
    MessageAssembler assembler(5);
    assembler.take({false, Opcode::text, "abc"});
    // The limit applies to the joined message: each part has 3 bytes and fits into 5, but together
    // they make 6.
    EXPECT_EQ(assembler.take({true, Opcode::continuation, "def"}).kind,
              MessageAssembler::Step::invalid);
  }
}

}  // namespace
}  // namespace tallyhold::shell::browser_window
