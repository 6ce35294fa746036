#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "update/update_error.h"

namespace tallyhold::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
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
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    throw UpdateError("the update signature is not a minisign signature file");
  }
  const auto blob = decode_base64(lines[1], "the update signature");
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
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3], "the update signature's trusted comment signature");
  if (global.size() != 64) {
    throw UpdateError("the update signature's trusted comment signature has the wrong length");
  }
  copy_bytes(signature.global_signature, global);
  return signature;
}

void verify_minisign(std::string_view data, const MinisignSignature& signature,
                     const MinisignPublicKey& key) {
  start_sodium();
  if (signature.key_id != key.key_id) {
    throw UpdateError("the update was signed with another key (key id " +
                      key_id_text(signature.key_id) + ", expected " + key_id_text(key.key_id) +
                      ")");
  }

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

  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    throw UpdateError("the update signature's trusted comment does not verify");
  }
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
