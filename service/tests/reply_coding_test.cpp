/*
 * Checks how replies are compressed, tagged and revalidated. The first two tests call the coding
 * and tag functions directly. The ListReads tests start a service, fill one clan's stock list and
 * fetch it over raw connections, so that status, fields and body are seen as they were sent.
 * gunzip() and unbrotli() then decode the compressed bodies for comparison with the plain one.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "http/content_coding.hpp"
#include "http/entity_tag.hpp"
#include "raw_http.hpp"
#include "service_harness.hpp"

// Reads of the lists: entity tags, conditional requests and compressed replies.
namespace tallyhold::testing {
namespace {

// Failures come back as a marker text rather than an exception, so the comparison in the calling
// test fails and shows the reason.
std::string gunzip(const std::string& data) {
  z_stream stream{};
  // 15 is the largest window size, and adding 16 makes zlib accept only the gzip wrapper, so a
  // bare zlib or deflate stream is reported as not gzip.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "(inflate failed)";
  std::string out;
  char chunk[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int result;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    // Z_OK means progress was made and there may be more output. Truncated input ends in
    // Z_BUF_ERROR, which leaves the loop without Z_STREAM_END and so yields the marker.
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (result == Z_OK);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "(not gzip)";
}

std::string unbrotli(const std::string& data) {
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  std::size_t available_in = data.size();
  auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  BrotliDecoderResult result;
  do {
    std::uint8_t chunk[65536];
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    // All input is offered from the first call, so only a full chunk is a reason to go round
    // again. A request for more input means the stream was cut short, and ends in the marker.
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(chunk), sizeof chunk - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  return result == BROTLI_DECODER_RESULT_SUCCESS ? out : "(not brotli)";
}

TEST(ContentCoding, FollowsAcceptEncoding) {
  using enum ContentCoding;
  struct Case {
    const char* accept;
    ContentCoding chosen;
  };
  // Brotli wins a tie when it is named, and a coding without a q-value weighs 1: "br;q=0.5, gzip"
  // compares 0.5 with 1 and gives gzip. A q of 0 rules a coding out.
  for (auto [accept, chosen] : {
           Case{"", identity},
           Case{"identity", identity},
           Case{"gzip", gzip},
           Case{"x-gzip", gzip},
           Case{"GZIP", gzip},
           Case{"br", br},
           Case{"gzip, deflate, br, zstd", br},  // what browsers send
           Case{"gzip, deflate, br", br},        // WebKitGTK
           Case{"br;q=0.5, gzip", gzip},
           Case{"br;q=1.0, gzip;q=0.9", br},
           Case{"gzip;q=0, br;q=0", identity},
           Case{"br;q=0", identity},
           Case{"*", gzip},  // Brotli only when named
           Case{"*;q=0", identity},
           Case{"deflate", identity},
           Case{"gzip;q=2", identity},  // a q-value out of range counts as not given
           Case{"gzip ; Q=0.001", gzip},
           Case{" , ,gzip", gzip},
       }) {
    EXPECT_EQ(choose_coding(accept), chosen) << accept;
  }
}

TEST(EntityTags, IfNoneMatchNamesTheSameContentInAnyCoding) {
  std::string digest = body_digest("{\"stock\":[]}");
  EXPECT_EQ(digest.size(), 22u);
  EXPECT_EQ(digest, body_digest("{\"stock\":[]}"));
  // One extra space is enough to change the digest: it covers the bytes of the body, not the
  // meaning of the JSON.
  EXPECT_NE(digest, body_digest("{\"stock\":[ ]}"));
  EXPECT_EQ(entity_tag(digest, ""), '"' + digest + '"');
  EXPECT_EQ(entity_tag(digest, "gzip"), '"' + digest + "-gzip\"");
  // The same digest has to hit without a coding, with a known coding suffix, as a weak tag,
  // further along a list, and through the wildcard.
  for (std::string field :
       {entity_tag(digest, ""), entity_tag(digest, "br"), "W/" + entity_tag(digest, "gzip"),
        "\"other\", " + entity_tag(digest, ""), std::string("*")}) {
    EXPECT_TRUE(none_match_hits(field, digest)) << field;
  }
  // Near misses: an unknown coding suffix, a digest without its first character and one with a
  // letter added. A search for the digest as a substring would wrongly accept the first and the
  // last of these.
  for (std::string field : {std::string(), std::string("\"other\""), '"' + digest + "-zstd\"",
                            '"' + digest.substr(1) + '"', '"' + digest + "x\""}) {
    EXPECT_FALSE(none_match_hits(field, digest)) << field;
  }
}

// GoogleTest builds a new fixture object for each test, so every test has its own service and
// database, and rows added or deleted in one are not seen by another.
class ListReads : public ::testing::Test {
 protected:
  // The order matters: the clan needs the owner's token, the path needs the clan id, and add()
  // needs both.
  void SetUp() override {
    owner = service.sign_in("owner@example.org", "Owner");
    org = service.create_clan(owner);
    path = "/api/v1/orgs/" + org + "/stock";
    // Enough rows for a body worth compressing.
    for (int quality = 0; quality < 40; ++quality) add(quality);
  }

  void add(int quality) {
    auto reply = service.add_clan_copper(owner, org, quality);
    // ASSERT_EQ returns from add() only; the caller goes on after a failure.
    ASSERT_EQ(reply.status, 200) << reply.raw;
  }

  // Sends one request as the owner on a new connection. fields holds complete header lines, each
  // with its own CRLF, because the text that follows them is the blank line that ends the head.
  RawReply read(const std::string& fields, const std::string& method = "GET") {
    RawConnection connection(service.port());
    connection.send(method + " " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner +
                    "\r\n" + fields + "\r\n");
    // Without the HEAD flag read_reply() would wait for as many body bytes as Content-Length
    // announces.
    auto reply = connection.read_reply(std::chrono::seconds(5), method == "HEAD");
    EXPECT_TRUE(reply);
    // A missing reply becomes status 0 with no headers, so the checks in the test fail without
    // touching an empty optional.
    return reply.value_or(RawReply{});
  }

  ServiceHarness service;
  std::string owner, org, path;
};

TEST_F(ListReads, ComeCompressedAsTheClientAsksWithTheSameContent) {
  auto plain = read("");
  ASSERT_EQ(plain.status, 200);
  ASSERT_GT(plain.body.size(), 1024u);
  EXPECT_FALSE(plain.headers.contains("content-encoding"));
  EXPECT_EQ(plain.headers["cache-control"], "private, no-cache");
  EXPECT_EQ(plain.headers["vary"], "Accept-Encoding");
  const std::string tag = plain.headers["etag"];
  // The substr calls below cut off the closing quote, so the tag must be known to be a quoted
  // string first.
  ASSERT_GT(tag.size(), 2u);
  ASSERT_EQ(tag.front(), '"');
  EXPECT_EQ(read("").headers["etag"], tag);

  auto gzipped = read("Accept-Encoding: gzip\r\n");
  EXPECT_EQ(gzipped.headers["content-encoding"], "gzip");
  EXPECT_LT(gzipped.body.size(), plain.body.size() / 4);
  EXPECT_EQ(gunzip(gzipped.body), plain.body);
  // The suffix goes inside the quotes: a plain tag "abc" becomes "abc-gzip".
  EXPECT_EQ(gzipped.headers["etag"], tag.substr(0, tag.size() - 1) + "-gzip\"");

  auto brotli = read("Accept-Encoding: gzip, deflate, br\r\n");
  EXPECT_EQ(brotli.headers["content-encoding"], "br");
  EXPECT_EQ(unbrotli(brotli.body), plain.body);
  EXPECT_EQ(brotli.headers["etag"], tag.substr(0, tag.size() - 1) + "-br\"");

  // HEAD: the GET's fields and length, no body (the next reply would follow at once).
  auto head = read("Accept-Encoding: gzip\r\n", "HEAD");
  EXPECT_EQ(head.headers["content-length"], std::to_string(gzipped.body.size()));
  EXPECT_EQ(head.headers["etag"], gzipped.headers["etag"]);
}

TEST_F(ListReads, AnUnchangedListIsNotSentAgainAndAChangeIsSeenAtOnce) {
  auto first = read("Accept-Encoding: gzip\r\n");
  const std::string tag = first.headers["etag"];
  for (std::string fields : {"If-None-Match: " + tag + "\r\nAccept-Encoding: gzip\r\n",
                             // a tag of another coding of the same content also holds
                             "If-None-Match: " + tag + "\r\n",
                             "If-None-Match: \"x\", W/" + tag + "\r\nAccept-Encoding: br\r\n"}) {
    auto again = read(fields);
    EXPECT_EQ(again.status, 304) << fields;
    EXPECT_TRUE(again.body.empty());
    EXPECT_FALSE(again.headers.contains("content-length"));
    EXPECT_EQ(again.headers["cache-control"], "private, no-cache");
    EXPECT_FALSE(again.headers["etag"].empty());
  }

  // The fixture's rows have qualities 0 to 39, so 999 in the body can only come from this new row.
  add(999);
  auto changed = read("If-None-Match: " + tag + "\r\nAccept-Encoding: gzip\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.headers["etag"], tag);
  EXPECT_NE(gunzip(changed.body).find("\"quality\":999"), std::string::npos);

  // Edits and deletions change the tag too.
  auto row = json::parse(gunzip(changed.body))["stock"][0];
  // The tag is read afresh because the added row has already moved it away from the first one.
  std::string before_edit = read("").headers["etag"];
  // Resends what the row was created with except scu, which goes from 3 to 4, so a single changed
  // field has to show in the tag.
  auto edited = service.patch(path + "/" + row["id"].get<std::string>(), owner,
                              {{"catalogItemId", row["catalog_item_id"]},
                               {"ownerType", "org"},
                               {"quantity", 0},
                               {"scu", 4},
                               {"quality", row["quality"]},
                               {"locationName", "Area18"}});
  ASSERT_LT(edited.status, 300) << edited.raw;
  std::string after_edit = read("").headers["etag"];
  EXPECT_NE(after_edit, before_edit);
  ASSERT_EQ(service.del(path + "/" + row["id"].get<std::string>(), owner).status, 204);
  EXPECT_NE(read("").headers["etag"], after_edit);
}

TEST_F(ListReads, AConditionalReadIsCheckedLikeAnyOther) {
  auto first = read("");
  const std::string tag = first.headers["etag"];
  // Knowing the tag opens nothing: no token, or a caller outside the clan.
  RawConnection anonymous(service.port());
  // Written out by hand, because read() always sends the owner's token.
  anonymous.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + tag + "\r\n\r\n");
  EXPECT_EQ(anonymous.read_reply()->status, 401);
  std::string outsider = service.sign_in("outsider@example.org");
  RawConnection stranger(service.port());
  stranger.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + outsider +
                "\r\nIf-None-Match: " + tag + "\r\n\r\n");
  EXPECT_EQ(stranger.read_reply()->status, 403);

  // A 304 to a browser page elsewhere keeps the CORS fields the full reply had.
  auto cross = read("Origin: " + std::string(ServiceHarness::kWebOrigin) +
                    "\r\nIf-None-Match: " + tag + "\r\n");
  EXPECT_EQ(cross.status, 304);
  EXPECT_EQ(cross.headers["access-control-allow-origin"], ServiceHarness::kWebOrigin);
  // Vary now names both request fields the reply depends on; a read without Origin gets
  // Accept-Encoding alone.
  EXPECT_EQ(cross.headers["vary"], "Origin, Accept-Encoding");
}

TEST_F(ListReads, SmallRepliesAndWritesAreSentAsTheyAre) {
  // The clan list of the signed-in user: small, tagged, not compressed.
  RawConnection connection(service.port());
  // The POST below reuses this connection, so its reply can only be read correctly if this one
  // ends exactly where its Content-Length says.
  connection.send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner +
                  "\r\nAccept-Encoding: gzip, br\r\n\r\n");
  auto me = connection.read_reply();
  ASSERT_TRUE(me);
  EXPECT_LT(me->body.size(), 1024u);
  EXPECT_FALSE(me->headers.contains("content-encoding"));
  EXPECT_FALSE(me->headers.contains("vary"));
  // An uncompressed reply has no coding suffix, so its tag can be recomputed from the body
  // received.
  EXPECT_EQ(me->headers["etag"], '"' + body_digest(me->body) + '"');

  // Writes and failures carry no tag and are never compressed.
  connection.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner +
                  "\r\nAccept-Encoding: gzip\r\nContent-Type: application/json\r\n"
                  "Content-Length: 2\r\n\r\n{}");
  auto refused = connection.read_reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_FALSE(refused->headers.contains("etag"));
  EXPECT_FALSE(refused->headers.contains("content-encoding"));
}

}  // namespace
}  // namespace tallyhold::testing
