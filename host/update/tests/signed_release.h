#pragma once

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "temp_folder.h"
#include "update/release_comment.h"

namespace tallyhold::update::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A program for this processor as far as installer recognition looks.
inline std::string fake_linux_program(std::size_t size = 20000) {
  std::string bytes(size, '\0');
  bytes.replace(0, 4,
                "\x7F"
                "ELF");
  bytes[4] = 2;    // 64-bit
  bytes[5] = 1;    // little-endian
  bytes[16] = 3;   // position-independent executable
  bytes[18] = 62;  // x86-64
  for (std::size_t i = 64; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

// A throw-away minisign key pair and files signed with it by Debian's tool,
// in the forms the build and the manifest carry them (Base64 of the files).
// On Windows the tool (a Linux program) cannot run: the same files are made
// with libsodium there, as minisign makes them (prehashed Ed25519 over
// BLAKE2b-512; the global signature over the signature and the comment).
#ifdef _WIN32
class SignedRelease {
 public:
  SignedRelease() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    crypto_sign_keypair(public_bytes_, secret_bytes_);
    randombytes_buf(key_id_, sizeof key_id_);
    std::string blob = "Ed" + std::string(reinterpret_cast<const char*>(key_id_), sizeof key_id_) +
                       std::string(reinterpret_cast<const char*>(public_bytes_), 32);
    write_file(folder / "key.pub",
               "untrusted comment: minisign public key\n" + base64(blob) + "\n");
    public_key = base64(read_file(folder / "key.pub"));
  }

  std::string sign(std::string_view bytes,
                   const std::string& trusted_comment = release_comment("0.6.1",
                                                                        "linux-x86_64-bin")) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, secret_bytes_);
    const std::string signature_text(reinterpret_cast<const char*>(signature), sizeof signature);
    const std::string global_message = signature_text + trusted_comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_bytes_);
    const std::string blob =
        "ED" + std::string(reinterpret_cast<const char*>(key_id_), sizeof key_id_) + signature_text;
    return base64("untrusted comment: signature from minisign secret key\n" + base64(blob) +
                  "\ntrusted comment: " + trusted_comment + "\n" +
                  base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }

  std::filesystem::path public_key_file() const { return folder / "key.pub"; }

  std::string public_key;

 private:
  TempFolder folder;
  unsigned char public_bytes_[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_bytes_[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id_[8];
};
#else
class SignedRelease {
 public:
  SignedRelease() {
    run("-G -W -p " + path("key.pub") + " -s " + path("key.sec"));
    public_key = base64(read_file(folder / "key.pub"));
  }

  // The manifest's `signature` for `bytes`, with the trusted comment of a
  // release (by default 0.6.1 under the Linux installer-qualified key).
  std::string sign(std::string_view bytes,
                   const std::string& trusted_comment = release_comment("0.6.1",
                                                                        "linux-x86_64-bin")) {
    write_file(folder / "file", bytes);
    write_file(folder / "comment", trusted_comment);
    run("-S -s " + path("key.sec") + " -m " + path("file") + " -x " + path("file.minisig") +
        " -t \"$(cat " + path("comment") + ")\"");
    return base64(read_file(folder / "file.minisig"));
  }

  std::filesystem::path secret_key_file() const { return folder / "key.sec"; }
  std::filesystem::path public_key_file() const { return folder / "key.pub"; }

  std::string public_key;

 private:
  std::string path(const char* name) const { return (folder / name).string(); }
  static void run(const std::string& arguments) {
    const auto command =
        std::string(MINISIGN_TOOL) + " " + arguments + " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  TempFolder folder;
};
#endif

}  // namespace tallyhold::update::testing
