/*
 * Holds the minisign reader and verifier to the behaviour of the real minisign tool. For each test
 * the fixture makes fresh keys and signs one payload with the tool; the tests then change the
 * payload or the text of a signature file and look at the outcome. line and replace_line work on
 * single lines of such a file, while decode_base64 and base64 open a line's bytes and write them
 * back. Most refusals are compared by their exact message, which shows which check refused.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "temp_folder.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Runs Debian's minisign; throw-away keys have no password (-W).
void minisign(const std::string& arguments) {
  // With /dev/null as its input the tool cannot wait for an answer. Its output is dropped, so a
  // failure prints the command instead.
  const auto command = std::string(MINISIGN_TOOL) + " " + arguments + " </dev/null >/dev/null 2>&1";
  // ASSERT_EQ leaves only this function, which has to return void for it; the caller carries on
  // with its next step.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string base64(std::string_view bytes) {
  // The length macro counts the NUL that sodium writes at the end: 3 bytes need 5 characters here,
  // and 4 remain after the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Copies the text line by line and puts the new line in place of the one at index, counted from 0.
// The text must end with a line feed: without one, find returns npos, end + 1 wraps to 0 and the
// loop starts again from the top. An index past the last line changes nothing.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; start < text.size(); ++i) {
    const auto end = text.find('\n', start);
    out += (i == index ? line : text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

// Counts from 0 and leaves out the line feed. A last line without one works too, because substr
// cuts the oversized count down to what is there.
std::string line(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Two key pairs and a file signed in both formats, made by the real tool.
class Minisign : public ::testing::Test {
 protected:
  // The order matters: the payload and the keys must be on disk before the tool can sign. Key a is
  // the one the tests expect, and key b plays the stranger who signs the same file.
  void SetUp() override {
    payload = std::string(
                  "\x7F"
                  "ELF\x02\x01\x01",
                  7) +
              std::string(100000, '\0');
    // Every seventh byte gets a value from its position, so the payload is not one long run of
    // zeros: index 7 gets 217, index 14 gets 434 - 256 = 178.
    for (std::size_t i = 0; i < payload.size(); i += 7) payload[i] = static_cast<char>(i * 31);
    write_file(folder / "app", payload);
    const auto dir = folder.path().string();
    minisign("-G -W -p " + dir + "/a.pub -s " + dir + "/a.key");
    minisign("-G -W -p " + dir + "/b.pub -s " + dir + "/b.key");
    minisign("-S -s " + dir + "/a.key -m " + dir + "/app -x " + dir +
             "/prehashed.minisig -t 'BRASK-Tallyhold 0.6.1'");
    // -l asks for the legacy format, which signs the file itself; without it the tool signs a hash
    // of the file.
    minisign("-S -l -s " + dir + "/a.key -m " + dir + "/app -x " + dir + "/legacy.minisig");
    minisign("-S -s " + dir + "/b.key -m " + dir + "/app -x " + dir + "/other-key.minisig");
    // The keys come through the reader under test, so a fault in reading public keys shows up in
    // every test of this fixture.
    key_a = read_minisign_public_key(read_file(folder / "a.pub"));
    key_b = read_minisign_public_key(read_file(folder / "b.pub"));
  }

  // The text of the verification failure; empty when it verified.
  std::string verify(const std::string& data, const std::string& signature_file,
                     const MinisignPublicKey& key) {
    // Reading and verifying share one try, so the text returned may come from either step.
    try {
      verify_minisign(data, read_minisign_signature(signature_file), key);
      return "";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }

  TempFolder folder;
  // The same bytes as the file "app" that the tool signed. Tests change copies of it, never the
  // member.
  std::string payload;
  MinisignPublicKey key_a;
  MinisignPublicKey key_b;
};

TEST_F(Minisign, VerifiesBothSignatureFormatsOfTheRealTool) {
  const auto prehashed = read_file(folder / "prehashed.minisig");
  const auto legacy = read_file(folder / "legacy.minisig");
  EXPECT_TRUE(read_minisign_signature(prehashed).prehashed);
  EXPECT_FALSE(read_minisign_signature(legacy).prehashed);
  EXPECT_EQ(read_minisign_signature(prehashed).trusted_comment, "BRASK-Tallyhold 0.6.1");
  EXPECT_EQ(verify(payload, prehashed, key_a), "");
  EXPECT_EQ(verify(payload, legacy, key_a), "");
  // Windows line endings change nothing.
  std::string crlf;
  // Each line feed becomes CR and LF. The trusted comment is itself signed, so this passes only if
  // the reader leaves the CR out of it.
  for (const char c : prehashed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(verify(payload, crlf, key_a), "");
}

// Sets the unused low bits of a Base64 text's last character before its
// padding: the same bytes, written differently.
std::string with_unused_bits_set(std::string text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Only text with padding has unused bits. A 64-byte signature ends in one odd byte: two
  // characters carry 12 bits for its 8, so the last 4 are spare. An encoder leaves them zero, so
  // setting the lowest always changes the character, for example Q (16) to R (17).
  auto& last = text[text.find_last_not_of('=')];
  last = kAlphabet[kAlphabet.find(last) | 1];
  return text;
}

// The signature files minisign 0.11 accepts and refuses, each tried with
// the real tool and with our reader: both must agree with the table.
TEST_F(Minisign, AcceptsWhatTheRealToolAcceptsAndNothingElse) {
  const auto file = read_file(folder / "prehashed.minisig");
  // The four lines of a signature file: untrusted comment, signature, trusted comment, and the
  // global signature, which covers the signature and the trusted comment.
  const auto u = line(file, 0);
  const auto s = line(file, 1);
  const auto t = line(file, 2);
  const auto g = line(file, 3);
  // Puts the ending after every part, the last one included, so an empty part at the end makes a
  // blank line.
  const auto lines = [](std::initializer_list<std::string> parts,
                        const std::string& ending = "\n") {
    std::string out;
    for (const auto& part : parts) out += part + ending;
    return out;
  };
  // Built by count because a "\0" literal would convert to an empty string.
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The length limit counts the whole line: the prefix "untrusted comment: " has 19 characters, so
  // 1003 more make 1022, which pass, and 1004 make 1023, which do not. A CR counts as well, so the
  // longest comment fails with one. Text after a CR is ignored in both comments and the global
  // signature, but refused on the signature line, where a single CR right before the line feed is
  // all that may follow.
  const Case cases[] = {
      {"as minisign writes it", file, true},
      {"no line feed at the end", file.substr(0, file.size() - 1), true},
      {"a blank line at the end", file + "\n", true},
      {"two blank lines at the end", file + "\n\n", true},
      {"Windows line endings", lines({u, s, t, g}, "\r\n"), true},
      {"Windows line endings and a blank line", lines({u, s, t, g, ""}, "\r\n"), true},
      {"a line of text after the fourth", file + "more\n", true},
      {"text without a line feed after the fourth line", file + "more", true},
      {"an empty untrusted comment", lines({"untrusted comment: ", s, t, g}), true},
      {"the longest untrusted comment",
       lines({"untrusted comment: " + std::string(1003, 'a'), s, t, g}), true},
      {"an untrusted comment going on after a CR", lines({u + "\rmore", s, t, g}), true},
      {"a trusted comment going on after a CR", lines({u, s, t + "\rmore", g}), true},
      {"the global signature followed by CRs and text", lines({u, s, t, g + "\r\rmore"}), true},
      {"the global signature followed by NUL and text", lines({u, s, t, g + nul + "more"}), true},
      {"unused Base64 bits set in the signature", lines({u, with_unused_bits_set(s), t, g}), true},
      {"unused Base64 bits set in the global signature", lines({u, s, t, with_unused_bits_set(g)}),
       true},

      {"an empty file", "", false},
      {"carriage returns only", lines({u, s, t, g}, "\r"), false},
      {"a blank line after the untrusted comment", lines({u, "", s, t, g}), false},
      {"a blank line at the start", "\n" + file, false},
      {"no space after the untrusted prefix", lines({"untrusted comment:x", s, t, g}), false},
      {"a tab after the untrusted prefix", lines({"untrusted comment:\tx", s, t, g}), false},
      {"the untrusted prefix capitalised", lines({"Untrusted comment: x", s, t, g}), false},
      {"no space after the trusted prefix", lines({u, s, "trusted comment:" + t.substr(17), g}),
       false},
      {"a space added to the trusted comment", lines({u, s, t + " ", g}), false},
      {"an untrusted comment one too long",
       lines({"untrusted comment: " + std::string(1004, 'a'), s, t, g}), false},
      {"the longest untrusted comment and a CR",
       lines({"untrusted comment: " + std::string(1003, 'a') + "\r", s, t, g}), false},
      {"a trusted comment too long", lines({u, s, "trusted comment: " + std::string(8174, 'x'), g}),
       false},
      {"NUL in the untrusted comment", lines({u.substr(0, 5) + nul + u.substr(5), s, t, g}), false},
      {"NUL after the trusted comment", lines({u, s, t + nul + "x", g}), false},
      {"two CRs after the signature", lines({u, s + "\r\r", t, g}), false},
      {"a CR and text after the signature", lines({u, s + "\rx", t, g}), false},
      {"a space before the signature", lines({u, " " + s, t, g}), false},
      {"a space after the signature", lines({u, s + " ", t, g}), false},
      {"a tab after the signature", lines({u, s + "\t", t, g}), false},
      {"a space before the global signature", lines({u, s, t, " " + g}), false},
      {"a space after the global signature", lines({u, s, t, g + " "}), false},
      {"two characters after the global signature", lines({u, s, t, g + "xx"}), false},
      {"no global signature", lines({u, s, t}), false},
      {"an empty global signature", lines({u, s, t, ""}), false},
      {"the signature without padding", lines({u, s.substr(0, s.find('=')), t, g}), false},
      {"the global signature without padding", lines({u, s, t, g.substr(0, g.find('='))}), false},
      {"the URL-safe alphabet", lines({u, s.substr(0, 4) + "-" + s.substr(5), t, g}), false},
      {"padding inside the signature", lines({u, "RUQ=" + s.substr(4), t, g}), false},
  };
  // One path serves all cases; each pass overwrites the file before the tool reads it.
  const auto signature_path = (folder / "variant.minisig").string();
  for (const auto& c : cases) {
    write_file(signature_path, c.text);
    const auto command = std::string(MINISIGN_TOOL) + " -V -q -p " + (folder / "a.pub").string() +
                         " -m " + (folder / "app").string() + " -x " + signature_path +
                         " >/dev/null 2>&1";
    // Exit status 0 counts as accepted and anything else as refused. The tool is checked first, so
    // a wrong table entry can be told from a fault in our reader.
    EXPECT_EQ(std::system(command.c_str()) == 0, c.accepted) << "minisign itself: " << c.name;
    // Turns true only when both the reader and the verifier return without throwing.
    bool ours = false;
    try {
      verify_minisign(payload, read_minisign_signature(c.text), key_a);
      ours = true;
    } catch (const UpdateError&) {
    }
    EXPECT_EQ(ours, c.accepted) << c.name;
  }
}

TEST_F(Minisign, ReadsTheKeyInItsBuildSettingForm) {
  // The setting is the Base64 of the whole key file, comment line included, not just of the key
  // line inside it.
  const auto setting = base64(read_file(folder / "a.pub"));
  // 152 characters are 38 groups of four and stand for 112 to 114 bytes, so the file may be one id
  // digit shorter and still give this length.
  EXPECT_EQ(setting.size(), 152u);
  // The added line feed checks that one at the end of the setting does no harm.
  const auto key = read_minisign_public_key(decode_base64(setting + "\n", "the key"));
  EXPECT_EQ(key.key, key_a.key);
  EXPECT_EQ(key.key_id, key_a.key_id);
  // minisign names the key by the same id in the key file's comment, printed
  // without leading zeros (one key in sixteen has one).
  std::string id = key_id_text(key_a.key_id);
  // The minimum keeps one digit when the id is all zeros: find_first_not_of then gives npos, and
  // size - 1 is erased instead. An id "0A1" would become "A1", and "000" would become "0".
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_NE(line(read_file(folder / "a.pub"), 0).find("minisign public key " + id),
            std::string::npos)
      << line(read_file(folder / "a.pub"), 0);
}

TEST_F(Minisign, RefusesATamperedFileInBothFormats) {
  for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
    // The first, middle and last byte: 0, 50003 and 100006 of 100007, so a verifier that skips
    // either end or stops early is caught.
    for (const std::size_t at : {std::size_t{0}, payload.size() / 2, payload.size() - 1}) {
      auto tampered = payload;
      // XOR with 1 flips a single bit, so the byte is sure to differ from the signed one.
      tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
      EXPECT_EQ(verify(tampered, read_file(folder / name), key_a),
                "the update's signature does not match the downloaded file")
          << name << " byte " << at;
    }
    // A byte added at the end or missing from the front must fail too; here any error text will
    // do.
    EXPECT_NE(verify(payload + "x", read_file(folder / name), key_a), "") << name;
    EXPECT_NE(verify(payload.substr(1), read_file(folder / name), key_a), "") << name;
  }
}

TEST_F(Minisign, RefusesASignatureOfAnotherKey) {
  const auto other = read_file(folder / "other-key.minisig");
  // The ids are compared before the signature, so the message can name both keys instead of
  // reporting a mismatch.
  EXPECT_EQ(verify(payload, other, key_a), "the update was signed with another key (key id " +
                                               key_id_text(key_b.key_id) + ", expected " +
                                               key_id_text(key_a.key_id) + ")");
  // The other key's signature passed off under our key id still fails.
  auto blob = decode_base64(line(other, 1), "signature");
  // The decoded line starts with two algorithm bytes, and the key id follows from byte 2. With our
  // id copied in, the id check passes and the signature itself has to be what fails.
  std::copy(key_a.key_id.begin(), key_a.key_id.end(), blob.begin() + 2);
  EXPECT_EQ(verify(payload, replace_line(other, 1, base64(blob)), key_a),
            "the update's signature does not match the downloaded file");
}

TEST_F(Minisign, RefusesATamperedTrustedComment) {
  // The signature line stays untouched in both cases, so the file still verifies and only the
  // check of the trusted comment can refuse.
  const auto signature = read_file(folder / "prehashed.minisig");
  EXPECT_EQ(
      verify(payload, replace_line(signature, 2, "trusted comment: BRASK-Tallyhold 9.9.9"), key_a),
      "the update signature's trusted comment does not verify");
  auto global = decode_base64(line(signature, 3), "global");
  global[5] = static_cast<char>(global[5] ^ 0x40);
  EXPECT_EQ(verify(payload, replace_line(signature, 3, base64(global)), key_a),
            "the update signature's trusted comment does not verify");
}

TEST_F(Minisign, RefusesSignaturesThatDoNotRead) {
  const auto signature = read_file(folder / "prehashed.minisig");
  const auto signature_line = line(signature, 1);
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // Byte 1 is the second algorithm letter. The length stays the same, so the algorithm is the only
  // thing wrong.
  auto unknown_algorithm = decode_base64(signature_line, "signature");
  unknown_algorithm[1] = 'X';
  // Each text breaks one rule and names the error expected for it. Sixty characters are whole
  // groups of four, so that line is valid Base64 for 45 bytes and fails on length instead. "RUQ!"
  // keeps the length but holds a character outside the alphabet.
  const Case cases[] = {
      {"truncated to half", signature.substr(0, signature.size() / 2),
       "the update signature is cut short"},
      {"a signature line too long", replace_line(signature, 1, signature_line + "AAAA"),
       "the update signature's signature line is too long or holds a NUL"},
      {"signature line cut short", replace_line(signature, 1, signature_line.substr(0, 60)),
       "the update signature has the wrong length"},
      {"signature line not Base64", replace_line(signature, 1, "RUQ!" + signature_line.substr(4)),
       "the update signature is not valid Base64"},
      {"global signature missing", replace_line(signature, 3, ""),
       "the update signature's trusted comment signature is not valid Base64"},
      {"unknown algorithm", replace_line(signature, 1, base64(unknown_algorithm)),
       "the update signature uses an unknown algorithm"},
      {"no trusted comment line", replace_line(signature, 2, "comment: x"),
       "the update signature is not a minisign signature file"},
      {"empty", "", "the update signature is not a minisign signature file"},
      {"the public key instead", read_file(folder / "a.pub"),
       "the update signature is not a minisign signature file"},
  };
  for (const auto& c : cases) {
    try {
      read_minisign_signature(c.text);
      // Reached only when the reader did not throw; it records the failure and the loop goes on
      // with the next case.
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const UpdateError& failure) {
      EXPECT_STREQ(failure.what(), c.error) << c.name;
    }
  }
}

TEST_F(Minisign, RefusesPublicKeysThatDoNotRead) {
  const auto key_file = read_file(folder / "a.pub");
  // In turn: nothing at all, the key line without its comment line, a key line of three
  // characters, one cut to 40 characters (30 bytes, where a key takes 42), and the secret key
  // file.
  for (const auto& text :
       {std::string(""), line(key_file, 1), replace_line(key_file, 1, "RWQ"),
        replace_line(key_file, 1, line(key_file, 1).substr(0, 40)), read_file(folder / "a.key")}) {
    EXPECT_THROW(read_minisign_public_key(text), UpdateError) << text;
  }
  EXPECT_THROW(decode_base64("", "the key"), UpdateError);
  // Three characters without padding do not fill a group of four.
  EXPECT_THROW(decode_base64("abc", "the key"), UpdateError);
}

}  // namespace
}  // namespace tallyhold::update
