/*
 * Pins down how the service treats text that comes from outside: which bytes count as UTF-8, how
 * names are measured, trimmed and refused, how request targets and forms are decoded, and how odd
 * bytes come out in the log and in JSON. Most tests walk a table of inputs and expected results,
 * written as byte escapes so that invisible characters can be seen, and trace the current input so
 * that a failure names its row. One test sends the refused characters through the running service
 * and compares database snapshots to show that nothing was stored. The last test covers handing
 * over a file without loading it.
 */
#include "domain/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "domain/domain_error.hpp"
#include "http/access_log.hpp"
#include "http/static_files.hpp"
#include "http/target.hpp"
#include "records/json_writer.hpp"
#include "service_harness.hpp"

namespace tallyhold {
namespace {

TEST(Text, Utf8IsCheckedStrictly) {
  // The rows sit on both sides of each limit: F4 8F BF BF is the last code point and F4 90 80 80
  // the first value past it. C0 AF would decode to 0x2F, a slash, which is why longer forms than
  // needed must fail. The NUL row passes its length, since a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", true},  // é € 🚀
      {"\xef\xbf\xbf", true},                               // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},                           // U+10FFFF
      {"\xff", false},
      {"\x80", false},                 // a lone continuation byte
      {"\xc3", false},                 // cut short
      {"\xc0\xaf", false},             // overlong "/"
      {"\xe0\x80\xaf", false},         // overlong "/"
      {"\xed\xa0\x80", false},         // a surrogate
      {"\xf4\x90\x80\x80", false},     // past U+10FFFF
      {"ok\xe2\x82", false},           // cut short at the end
      {std::string("a\0b", 3), true},  // NUL is a character (trimming deals with it)
  };
  for (const auto& [input, valid] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(text::valid_utf8(input), valid);
  }
}

TEST(Text, LengthCountsCharactersNotBytes) {
  std::string e_acute = "\xc3\xa9";
  std::string fifty;
  // Two bytes each, so 50 characters make 100 bytes; a length that counted bytes would fail the
  // next check but one.
  for (int i = 0; i < 50; ++i) fifty += e_acute;
  EXPECT_EQ(fifty.size(), 100u);
  EXPECT_EQ(text::length(fifty), 50u);
  EXPECT_EQ(text::length("\xf0\x9f\x9a\x80x"), 2u);
  // Neither byte can be part of valid UTF-8, and each counts as one character, so the length is
  // defined for broken input too.
  EXPECT_EQ(text::length("\xff\xfe"), 2u);
}

TEST(Text, TrimmingKnowsUnicodeSpaceAndInvisibleCharacters) {
  // Trimming works at the ends only, and a string made up of nothing but invisible characters
  // becomes empty. A variation selector goes when it stands alone but stays after the heart it
  // belongs to. Literals are split before "b" because a hex escape would otherwise swallow it as
  // another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Brask \t\n", "Brask"},
      {"\xe2\x80\x8b", ""},              // U+200B zero width space
      {"\xef\xbb\xbf", ""},              // U+FEFF byte order mark
      {std::string("\0", 1), ""},        // U+0000
      {"\xc2\xa0\xe3\x80\x80", ""},      // no-break and ideographic space
      {"\xe2\x80\x8e\xe2\x80\xae", ""},  // direction marks
      {"\xe3\x85\xa4", ""},              // U+3164 Hangul filler, invisible
      {"\xef\xb8\x8f", ""},              // a lone variation selector
      {"\xe2\x80\x8b Brask\xe2\x80\x8b\xc2\xa0", "Brask"},
      {"a\xe2\x80\x8b"
       "b",
       "a\xe2\x80\x8b"
       "b"},                                                     // inside, kept
      {"\xe2\x9d\xa4\xef\xb8\x8f", "\xe2\x9d\xa4\xef\xb8\x8f"},  // ❤️ keeps its selector
      // England's flag ends in tag characters, which stay.
      {"\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5\xf3\xa0\x81\xae"
       "\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf",
       "\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5\xf3\xa0\x81\xae"
       "\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf"},
      {" \xff ", "\xff"},  // bytes that are not UTF-8 are not trimmed away
  };
  for (const auto& [input, trimmed] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(text::trim(input), trimmed);
  }
}

// One-line names refuse what breaks the line or makes the name display
// other than what it holds; everything else a name may hold stays.
TEST(Text, OneLineNamesRefuseControlAndDirectionCharacters) {
  struct Case {
    std::string text;
    std::optional<std::string> refused;  // the character named in the refusal
  };
  // Invisible is not the same as refused: the zero width space and the joiner pass, since emoji
  // sequences need the joiner. Refused are control characters, the line and paragraph separators,
  // and the direction marks, embeddings and isolates. The last row holds two breakers and expects
  // the first to be reported. "gnp" is split from "exe.txt" because "e" is a hex digit.
  const std::vector<Case> cases = {
      {"Brask Industries", std::nullopt},
      {"caf\xc3\xa9 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xd7\xa2\xd7\x91",
       std::nullopt},  // é, Arabic, Hebrew
      {"a\xe2\x80\x8b"
       "b",
       std::nullopt},  // U+200B zero width space
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x9a\x80",
       std::nullopt},                              // 👩‍🚀 (U+200D joiner)
      {"\xe2\x9d\xa4\xef\xb8\x8f", std::nullopt},  // ❤️
      {"bell\x07", "U+0007"},
      {"two\nlines", "U+000A"},
      {"cr\rlf", "U+000D"},
      {"tab\there", "U+0009"},
      {"esc\x1b[31m", "U+001B"},
      {"del\x7f", "U+007F"},
      {"nel\xc2\x85", "U+0085"},  // C1
      {"csi\xc2\x9b", "U+009B"},  // C1
      {"line\xe2\x80\xa8sep", "U+2028"},
      {"para\xe2\x80\xa9sep", "U+2029"},
      {"lre\xe2\x80\xaa", "U+202A"},
      {"rle\xe2\x80\xab", "U+202B"},
      {"pdf\xe2\x80\xac", "U+202C"},
      {"lro\xe2\x80\xad", "U+202D"},
      {"gnp\xe2\x80\xae"
       "exe.txt",
       "U+202E"},  // right-to-left override
      {"lri\xe2\x81\xa6", "U+2066"},
      {"rli\xe2\x81\xa7", "U+2067"},
      {"fsi\xe2\x81\xa8", "U+2068"},
      {"pdi\xe2\x81\xa9", "U+2069"},
      {"10\xe2\x80\x8f-20", "U+200F"},  // right-to-left mark
      {"lrm\xe2\x80\x8e", "U+200E"},
      {"alm\xd8\x9c", "U+061C"},  // Arabic letter mark
      {"first\x07then\n", "U+0007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = text::first_name_breaker(c.text);
    EXPECT_EQ(found.has_value(), c.refused.has_value());
    if (!c.refused) {
      // An accepted name comes back unchanged.
      EXPECT_EQ(text::one_line_name("name", c.text), c.text);
      continue;
    }
    try {
      text::one_line_name("locationName", c.text);
      // Reached only when nothing was thrown, so silent acceptance fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const DomainError& refused) {
      EXPECT_EQ(refused.kind(), DomainError::Kind::invalid);
      std::string message = refused.what();
      // The message must open with the field name passed in and also name the character, so that a
      // user can find what to remove.
      EXPECT_TRUE(message.starts_with("locationName: ")) << message;
      EXPECT_NE(message.find(*c.refused), std::string::npos) << message;
    }
  }
  // An absent optional name stays absent and is not an error, while one that is present goes
  // through the same check.
  EXPECT_FALSE(text::one_line_name("name", std::optional<std::string>()));
  EXPECT_THROW(text::one_line_name("name", std::optional<std::string>("a\x07")), DomainError);
}

// Every one-line name the service stores refuses those characters inside it,
// naming the field, and writes nothing.
TEST(OneLineNames, EveryStoredNameRefusesControlAndDirectionCharacters) {
  testing::ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  const std::string base = "/api/v1/orgs/" + org;
  std::string owner_id = service.membership_id(owner, org);
  const nlohmann::json stock = {{"catalogItemId", service.material_id("Copper")},
                                {"ownerType", "org"},
                                {"quantity", 0},
                                {"scu", 1},
                                {"cscu", 100},
                                {"quality", 500},
                                {"locationName", "Area18"}};
  // Posting the untouched body first proves it valid, so a later 400 for it must come from the
  // name. It also creates the entry that the PATCH row below needs.
  ASSERT_EQ(service.post(base + "/stock", owner, stock).status, 200);
  std::string stock_id = service.get(base + "/stock", owner).body["stock"][0]["id"];
  std::string recipe = service.get("/api/v1/recipes?q=Bracer", owner).body["recipes"][0]["id"];
  const nlohmann::json job = {{"recipeId", recipe}, {"outputOwnerType", "org"}};
  const nlohmann::json proposal = {{"catalogItemId", service.catalog_id("Bracer Cooler")},
                                   {"fromOwnerType", "org"},
                                   {"toOwnerType", "user"},
                                   {"toOwnerMembershipId", owner_id},
                                   {"quantity", 1}};
  // A request that carries one name: the loop copies the body and puts the bad name into the given
  // field.
  struct Field {
    std::string method, path, field;
    nlohmann::json body;
  };
  const std::vector<Field> fields = {
      {"POST", "/api/v1/orgs", "name", nlohmann::json::object()},
      {"POST", base + "/stock", "locationName", stock},
      {"PATCH", base + "/stock/" + stock_id, "locationName", stock},
      {"POST", base + "/craft-jobs", "locationName", job},
      {"POST", base + "/transfers", "toLocationName", proposal},
  };
  // One or two from each refused group: U+0007 and the newline, U+0085, the override U+202E, the
  // isolate U+2066, the mark U+200F and the separator U+2028. All are valid UTF-8, which dump()
  // needs, as it throws on anything else.
  const std::vector<std::string> breakers = {
      "\x07", "\n", "\xc2\x85", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\x8f", "\xe2\x80\xa8"};
  const std::string form_type = "application/x-www-form-urlencoded";
  auto form = [](const std::string& email, const std::string& name) {
    return "redirect=" + testing::uri_component("http://127.0.0.1:4000/callback") +
           "&email=" + testing::uri_component(email) + "&name=" + testing::uri_component(name);
  };
  // Taken after the set-up, so that what sign-in, org and stock wrote is part of both snapshots.
  std::string before = service.snapshot();
  for (const auto& breaker : breakers) {
    // The breaker sits inside the name, because at either end trimming could remove it and leave a
    // valid name.
    const std::string bad = "Area" + breaker + "18";
    for (const auto& f : fields) {
      SCOPED_TRACE(f.field + " of " + f.method + " " + f.path + " holding " + bad);
      nlohmann::json body = f.body;
      body[f.field] = bad;
      auto reply = service.request(f.method, f.path, owner, body.dump());
      EXPECT_EQ(reply.status, 400);
      // Stops here if the reply is not JSON, since looking up the error below would then throw.
      ASSERT_TRUE(reply.body.is_object()) << reply.raw;
      EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with(f.field + ": ")) << reply.raw;
    }
    SCOPED_TRACE("the development sign-in with " + bad);
    auto name =
        service.request("POST", "/api/v1/auth/dev", {}, form("pilot@example.org", bad), form_type);
    EXPECT_EQ(name.status, 400);
    EXPECT_NE(name.raw.find("The name must be one line"), std::string::npos);
    // The same character now goes into the address, with a good name beside it, so the refusal can
    // only be about the e-mail.
    auto email = service.request("POST", "/api/v1/auth/dev", {},
                                 form("pi" + breaker + "lot@example.org", "Pilot"), form_type);
    EXPECT_EQ(email.status, 400);
    EXPECT_NE(email.raw.find("valid e-mail"), std::string::npos);
  }
  // One comparison covers all the refused requests, sign-ins included: a row written by any of
  // them would show up here.
  EXPECT_EQ(service.snapshot(), before);
}

TEST(Targets, PathsDecodeExceptSlashesAndQueriesDecodeFully) {
  struct Case {
    std::string target;
    std::optional<std::string> path;
    std::string q;
  };
  // An encoded slash stays as written, in either case, because decoding it would split one path
  // segment in two. A plus is a space in the query but a plain plus in the path, and broken
  // escapes such as "%zz" are kept. The absolute form loses scheme and host, with "/" for a
  // missing path. Targets that decode to invalid UTF-8 or do not start with a slash or a scheme
  // give no result.
  const std::vector<Case> cases = {
      {"/api/v1/me", "/api/v1/me", ""},
      {"/api/v1/orgs/1%2Fstock", "/api/v1/orgs/1%2Fstock", ""},
      {"/api/v1/orgs/1%2fstock", "/api/v1/orgs/1%2fstock", ""},
      {"/a%20b/%C3%A9+x", "/a b/\xc3\xa9+x", ""},
      {"/a%zz%4", "/a%zz%4", ""},
      {"/catalog?q=Ice+%C3%A9%26x&q=second", "/catalog", "Ice \xc3\xa9&x"},
      {"/x%0d%0a", "/x\r\n", ""},
      {"http://example.org/api/v1/me?q=1", "/api/v1/me", "1"},
      {"HTTPS://example.org", "/", ""},
      {"/a%FF", std::nullopt, ""},
      {"/a?q=%C0%AF", std::nullopt, ""},
      {"*", std::nullopt, ""},
      {"api/v1/me", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto target = parse_target(c.target);
    ASSERT_EQ(target.has_value(), c.path.has_value());
    if (!target) continue;
    EXPECT_EQ(target->path, *c.path);
    auto q = target->params.find("q");
    // A missing q and an empty one compare alike here.
    EXPECT_EQ(q == target->params.end() ? "" : q->second, c.q);
  }
  // Repeated names are all kept, with the first one found by find, and a name without "=" is still
  // present.
  auto form = parse_urlencoded("email=a%40b.org&name=&flag&=x&name=second");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->find("email")->second, "a@b.org");
  EXPECT_EQ(form->find("name")->second, "");
  EXPECT_EQ(form->count("name"), 2u);
  EXPECT_TRUE(form->contains("flag"));
  // The escapes decode to a surrogate, which is not valid UTF-8, so the whole form is refused and
  // not just that field.
  EXPECT_FALSE(parse_urlencoded("name=%ED%A0%80"));
}

TEST(AccessLog, ControlCharactersCannotStartALine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/v1/me", "/api/v1/me"},
      {"/x\r\nGET /forged 200", "/x\\x0d\\x0aGET /forged 200"},
      {"/tab\there\x1b[31m", "/tab\\x09here\\x1b[31m"},
      {"/back\\slash", "/back\\\\slash"},
      {"/del\x7f", "/del\\x7f"},
      {"/nel\xc2\x85", "/nel\\u0085"},
      {"/ls\xe2\x80\xa8ps\xe2\x80\xa9", "/ls\\u2028ps\\u2029"},
      {"/rlo\xe2\x80\xaetxt.exe", "/rlo\\u202etxt.exe"},
      {"/lre\xe2\x80\xaa-pdf\xe2\x80\xac", "/lre\\u202a-pdf\\u202c"},
      {"/isolates\xe2\x81\xa6\xe2\x81\xa9", "/isolates\\u2066\\u2069"},
      {"/marks\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "/marks\\u200e\\u200f\\u061c"},
      {"/near\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "/near\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"/emoji\xf0\x9f\x9a\x80", "/emoji\xf0\x9f\x9a\x80"},
      {"/caf\xc3\xa9", "/caf\xc3\xa9"},
      {"/bad\xff", "/bad\\xff"},
  };
  for (const auto& [input, logged] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(log_escape(input), logged);
  }
}

TEST(JsonWriter, StrayBytesBecomeReplacementCharacters) {
  JsonWriter w;
  w.begin_object().key("name").value(std::string("Bad\xff\xc0\xaf caf\xc3\xa9")).end_object();
  std::string out = w.take();
  EXPECT_TRUE(text::valid_utf8(out));
  // FF, C0 and AF are replaced one by one, giving three U+FFFD, while the valid é after them is
  // kept. Parsing is a check as well, since the parser rejects invalid UTF-8.
  EXPECT_EQ(nlohmann::json::parse(out)["name"],
            "Bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd caf\xc3\xa9");
}

TEST(StaticFiles, FilesAreStreamedNotReadIntoTheReply) {
  auto folder = std::filesystem::temp_directory_path() / "tallyhold-send-file-test";
  std::filesystem::create_directories(folder);
  // One mebibyte of "M". The temporary stream closes at the end of the statement, so the file is
  // complete before it is sent.
  std::ofstream(folder / "setup.exe", std::ios::binary) << std::string(1 << 20, 'M');
  Response res;
  ASSERT_TRUE(send_file(folder / "setup.exe", res));
  EXPECT_EQ(res.status, 200);
  // The reply carries the path instead of the content, so the size of a download does not add to
  // the memory it takes.
  EXPECT_TRUE(res.body.empty());
  EXPECT_EQ(res.file, folder / "setup.exe");
  // The content is no real executable, so the type has to come from the file's extension.
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/vnd.microsoft.portable-executable");
  Response missing;
  EXPECT_FALSE(send_file(folder / "nothing.exe", missing));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tallyhold
