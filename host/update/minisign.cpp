#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "update/update_error.h"

namespace tallyhold::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void start_sodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library could not start");
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Lines without their "\r\n" or "\n" ending; a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A signature file is read as minisign reads it, so that both accept the same
// files: line by line into buffers of fixed size (fgets), each line ending at
// its first carriage return, line feed or NUL. The first three lines must end
// within their buffer; of the fourth only the first buffer's worth is read,
// and nothing after it counts.
constexpr std::size_t kCommentBuffer = 1024;
constexpr std::size_t kSignatureLineBuffer = 103;  // Base64 of 74 bytes, "\n", NUL and one spare
constexpr std::size_t kTrustedCommentBuffer = 8192;
constexpr std::size_t kGlobalSignatureBuffer = 91;  // Base64 of 64 bytes, "\n", NUL and one spare

struct FileLine {
  std::string_view text;  // up to the first CR, LF or NUL
  bool ended = false;     // the buffer held the whole line, its line feed included
};

// The next line as fgets into a buffer of `buffer` bytes reads it; nothing
// at the end of the file.
std::optional<FileLine> read_line(std::string_view& rest, std::size_t buffer) {
  if (rest.empty()) return std::nullopt;
  const auto newline = rest.substr(0, buffer - 1).find('\n');
  const auto length =
      newline == std::string_view::npos ? std::min(rest.size(), buffer - 1) : newline + 1;
  const auto raw = rest.substr(0, length);
  rest.remove_prefix(length);
  const auto text = raw.substr(0, raw.find_first_of(std::string_view("\r\n\0", 3)));
  const auto nul = raw.find('\0');
  return FileLine{text, raw.ends_with('\n') && nul == std::string_view::npos};
}

// Base64 as minisign decodes it: the standard alphabet in groups of four,
// "=" padding only at the end; bits past the last byte are not looked at.
std::optional<std::string> decode_signature_base64(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  std::string out;
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const char c : text.substr(0, text.size() - padding)) {
    const auto value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>(bits >> bit_count & 0xFF);
    }
  }
  return out;
}

std::string decode_signature_line(std::string_view text, std::string_view what) {
  auto bytes = decode_signature_base64(text);
  if (!bytes) throw UpdateError(std::string(what) + " is not valid Base64");
  return std::move(*bytes);
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

std::string decode_base64(std::string_view text, std::string_view what) {
  text = trim(text);
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  start_sodium();
  if (text.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw UpdateError(std::string(what) + " is not valid Base64");
  }
  out.resize(length);
  return out;
}

MinisignPublicKey read_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw UpdateError("the update public key is not a minisign public key file");
  }
  const auto blob = decode_base64(lines[1], "the update public key");
  if (blob.size() != 42 || blob.compare(0, 2, "Ed") != 0) {
    throw UpdateError("the update public key is not a minisign Ed25519 key");
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(blob).substr(2, 8));
  copy_bytes(key.key, std::string_view(blob).substr(10, 32));
  return key;
}

MinisignSignature read_minisign_signature(std::string_view file_text) {
  constexpr auto kNotASignature = "the update signature is not a minisign signature file";
  auto rest = file_text;
  // A line that does not end where it should: cut short, too long, or with
  // a NUL in it.
  const auto check_ended = [&rest](const FileLine& line, const char* what) {
    if (line.ended) return;
    if (rest.empty()) throw UpdateError("the update signature is cut short");
    throw UpdateError(std::string("the update signature's ") + what +
                      " is too long or holds a NUL");
  };
  const auto untrusted = read_line(rest, kCommentBuffer);
  if (!untrusted || !untrusted->text.starts_with(kUntrustedPrefix))
    throw UpdateError(kNotASignature);
  check_ended(*untrusted, "untrusted comment");
  const auto signature_line = read_line(rest, kSignatureLineBuffer);
  if (!signature_line) throw UpdateError(kNotASignature);
  check_ended(*signature_line, "signature line");
  const auto trusted = read_line(rest, kTrustedCommentBuffer);
  if (!trusted || !trusted->text.starts_with(kTrustedPrefix)) throw UpdateError(kNotASignature);
  check_ended(*trusted, "trusted comment");
  const auto global_line = read_line(rest, kGlobalSignatureBuffer);
  if (!global_line) throw UpdateError(kNotASignature);

  const auto blob = decode_signature_line(signature_line->text, "the update signature");
  if (blob.size() != 74) throw UpdateError("the update signature has the wrong length");
  MinisignSignature signature;
  if (blob.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (blob.compare(0, 2, "Ed") == 0) {
    signature.prehashed = false;
  } else {
    throw UpdateError("the update signature uses an unknown algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(blob).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(blob).substr(10, 64));
  signature.trusted_comment = std::string(trusted->text.substr(kTrustedPrefix.size()));
  const auto global =
      decode_signature_line(global_line->text, "the update signature's trusted comment signature");
  if (global.size() != 64) {
    throw UpdateError("the update signature's trusted comment signature has the wrong length");
  }
  copy_bytes(signature.global_signature, global);
  return signature;
}

namespace {

void check_key_id(const MinisignSignature& signature, const MinisignPublicKey& key) {
  if (signature.key_id != key.key_id) {
    throw UpdateError("the update was signed with another key (key id " +
                      key_id_text(signature.key_id) + ", expected " + key_id_text(key.key_id) +
                      ")");
  }
}

void check_global_signature(const MinisignSignature& signature, const MinisignPublicKey& key) {
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    throw UpdateError("the update signature's trusted comment does not verify");
  }
}

}  // namespace

void verify_minisign_comment(const MinisignSignature& signature, const MinisignPublicKey& key) {
  start_sodium();
  check_key_id(signature, key);
  check_global_signature(signature, key);
}

void verify_minisign(std::string_view data, const MinisignSignature& signature,
                     const MinisignPublicKey& key) {
  start_sodium();
  check_key_id(signature, key);

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  auto message_length = static_cast<unsigned long long>(data.size());
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, message_length, nullptr, 0);
    message = digest.data();
    message_length = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_length,
                                  key.key.data()) != 0) {
    throw UpdateError("the update's signature does not match the downloaded file");
  }
  check_global_signature(signature, key);
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text += kHex[*byte >> 4];
    text += kHex[*byte & 0xF];
  }
  return text;
}

}  // namespace tallyhold::update
