#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhold::update {

// A minisign Ed25519 public key: its 8-byte key id and the key itself.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: the signature over the file (prehashed: over its
// BLAKE2b-512, else over the file itself), the signing key's id, and the
// trusted comment with its global signature.
struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 with padding; surrounding white space is ignored. Throws
// UpdateError naming `what` when the text is not Base64.
std::string decode_base64(std::string_view text, std::string_view what);

// A public key file ("untrusted comment: …" line, then the Base64 key line).
MinisignPublicKey read_minisign_public_key(std::string_view file_text);

// A signature file: untrusted comment, signature line, "trusted comment: …"
// line, global signature line.
MinisignSignature read_minisign_signature(std::string_view file_text);

// Checks that the signature is by `key` (same key id) and that its trusted
// comment is the one signed: what can be known before the file is at hand.
// Throws UpdateError.
void verify_minisign_comment(const MinisignSignature& signature, const MinisignPublicKey& key);

// Checks `data` against the signature and the key: same key id, the
// signature over the data (or its BLAKE2b-512), and the global signature over
// the signature and the trusted comment. Throws UpdateError on any mismatch.
void verify_minisign(std::string_view data, const MinisignSignature& signature,
                     const MinisignPublicKey& key);

// The key id as minisign prints it (hexadecimal, most significant byte first).
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace tallyhold::update
