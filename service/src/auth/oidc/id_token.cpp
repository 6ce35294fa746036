/*
 * Takes a compact signed token apart, checks its signature against a JSON Web Key and checks its
 * claims. parse_signed_token decodes the three parts without judging them; header_refusal and
 * signature_valid deal with the algorithm and key, and check_claims turns the claims into an
 * Identity or a reason for refusal. These checks do not call one another: check_claims never looks
 * at the signature, so its Identity means something only once signature_valid has accepted the
 * same token. Malformed input gives nullopt, false or a reason rather than a partial result.
 */
#include "auth/oidc/id_token.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "auth/oidc/json_text.hpp"
#include "auth/tokens.hpp"

namespace tallyhold::oidc {

using nlohmann::json;

namespace {

// The free function is a template argument, so the deleter has no state and the owning types below
// can be built from a raw pointer alone. They free their OpenSSL object on every early return.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using EcSignature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

// Parsing runs without exceptions; bad base64url, bad JSON and JSON that is not an object, such as
// an array, all give nullopt.
std::optional<json> json_object(std::string_view part) {
  auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  json value = json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::optional<std::vector<unsigned char>> key_bytes(const json& jwk, const char* name) {
  std::string text = text_member(jwk, name);
  if (text.empty()) return std::nullopt;
  return base64url_decode(text);
}

// Turns the collected parameters into a public key, or null on failure. The builder may keep only
// pointers to the numbers and bytes pushed into it until OSSL_PARAM_BLD_to_param copies them, so
// the callers' Bignum and vector objects must still be alive during this call.
Pkey key_from_params(const char* type, OSSL_PARAM_BLD* builder) {
  Params params(OSSL_PARAM_BLD_to_param(builder));
  PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return Pkey(key);
}

// The key's n and e are big-endian byte strings in base64url, the order BN_bin2bn reads.
Pkey rsa_key(const json& jwk) {
  auto n = key_bytes(jwk, "n");
  auto e = key_bytes(jwk, "e");
  if (!n || !e || n->empty() || e->empty()) return nullptr;
  Bignum modulus(BN_bin2bn(n->data(), static_cast<int>(n->size()), nullptr));
  Bignum exponent(BN_bin2bn(e->data(), static_cast<int>(e->size()), nullptr));
  // The modulus's bits, not its bytes: leading zero bytes make no key stronger.
  if (!modulus || BN_num_bits(modulus.get()) < 2048) return nullptr;
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!exponent || !builder ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
    return nullptr;
  }
  return key_from_params("RSA", builder.get());
}

Pkey p256_key(const json& jwk) {
  if (text_member(jwk, "crv") != "P-256") return nullptr;
  auto x = key_bytes(jwk, "x");
  auto y = key_bytes(jwk, "y");
  // Each coordinate must have its full 32 bytes, leading zeros included; a shorter one would shift
  // the bytes of the joined point.
  if (!x || !y || x->size() != 32 || y->size() != 32) return nullptr;
  // 0x04 marks an uncompressed point, so the whole is 1 + 32 + 32 = 65 bytes.
  std::vector<unsigned char> point{0x04};
  point.insert(point.end(), x->begin(), x->end());
  point.insert(point.end(), y->begin(), y->end());
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!builder ||
      !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1",
                                       0) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size())) {
    return nullptr;
  }
  return key_from_params("EC", builder.get());
}

// JWS carries ECDSA signatures as r || s; OpenSSL verifies the DER form.
std::optional<std::vector<unsigned char>> der_signature(const std::vector<unsigned char>& raw) {
  // For P-256, r and s take exactly 32 bytes each, so any other length is refused before the fixed
  // offsets below are read.
  if (raw.size() != 64) return std::nullopt;
  EcSignature signature(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On failure they are still
  // ours to free, and BN_free accepts null if one was never made.
  if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::nullopt;
  }
  // The first call only measures, since DER integers vary in length. The second advances the
  // pointer it is given, hence the separate `out`.
  int length = i2d_ECDSA_SIG(signature.get(), nullptr);
  if (length <= 0) return std::nullopt;
  std::vector<unsigned char> der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  i2d_ECDSA_SIG(signature.get(), &out);
  return der;
}

// EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly a negative value for an
// error, so the result is compared with 1 and not used as a truth value.
bool digest_verify(EVP_PKEY* key, const std::string& input,
                   const std::vector<unsigned char>& signature) {
  DigestContext context(EVP_MD_CTX_new());
  return context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
}

std::optional<std::int64_t> seconds_claim(const json& claims, const char* name) {
  auto found = claims.find(name);
  if (found == claims.end() || !found->is_number()) return std::nullopt;
  double value = found->get<double>();
  // The bounds keep the cast within int64 and leave room for adding the skew; written this way
  // round, the test also refuses NaN. The cast drops a fraction: 1700000000.9 becomes 1700000000.
  if (!(value > -1e15 && value < 1e15)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::string SignedToken::algorithm() const { return text_member(header, "alg"); }
std::string SignedToken::key_id() const { return text_member(header, "kid"); }

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text) {
  std::vector<unsigned char> out;
  out.reserve(text.size() * 3 / 4);
  // Each character adds 6 bits and a byte is taken off as soon as 8 are there. "TQ" is 19 and 16:
  // the buffer holds 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 gives 77, "M", with 4 bits
  // left over. At most 12 bits are ever pending, so what the shift pushes out at the top has
  // already been written.
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '-') {
      value = 62;
    } else if (c == '_') {
      value = 63;
    } else {
      return std::nullopt;  // padding and the standard alphabet are not base64url
    }
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
    }
  }
  // Six bits remain only when the length is 4k + 1; the other lengths leave 0, 4 or 2.
  if (bits >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

std::optional<SignedToken> parse_signed_token(std::string_view compact) {
  auto first = compact.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = compact.find('.', first + 1);
  // Exactly two dots are accepted, so an encrypted token in compact form, which has five parts, is
  // refused.
  if (second == std::string_view::npos || compact.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto header = json_object(compact.substr(0, first));
  auto claims = json_object(compact.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(compact.substr(second + 1));
  if (!header || !claims || !signature || signature->empty()) return std::nullopt;
  // The signature covers the encoded text as received. For "aa.bb.cc" the signing input is
  // "aa.bb"; encoding the parsed JSON again could give other bytes and fail the check.
  return SignedToken{std::move(*header), std::move(*claims), std::string(compact.substr(0, second)),
                     std::move(*signature)};
}

// An empty result means there is no objection. "crit" lists extensions a receiver must understand;
// none are handled here, so its mere presence refuses the token.
std::string header_refusal(const json& header) {
  const std::string algorithm = text_member(header, "alg");
  if (algorithm != "RS256" && algorithm != "ES256") {
    return "the ID token is signed with " +
           (algorithm.empty() ? std::string("no algorithm") : algorithm);
  }
  if (header.contains("crit")) return "the ID token depends on extensions this service lacks";
  return {};
}

bool signature_valid(const SignedToken& token, const json& jwk) {
  if (!jwk.is_object()) return false;
  const std::string algorithm = token.algorithm();
  const std::string key_type = text_member(jwk, "kty");
  const std::string key_algorithm = text_member(jwk, "alg");
  // "alg" and "use" are optional in a key and are compared only when present: a key with use "enc"
  // is passed over, one without "use" may be tried.
  if (!key_algorithm.empty() && key_algorithm != algorithm) return false;
  const std::string use = text_member(jwk, "use");
  if (!use.empty() && use != "sig") return false;
  // The algorithm and the key type must agree, so a token's header cannot have an RSA key used for
  // ES256 or the reverse. Any other pairing falls through to false.
  if (algorithm == "RS256" && key_type == "RSA") {
    auto key = rsa_key(jwk);
    return key && digest_verify(key.get(), token.signing_input, token.signature);
  }
  if (algorithm == "ES256" && key_type == "EC") {
    auto key = p256_key(jwk);
    auto der = der_signature(token.signature);
    return key && der && digest_verify(key.get(), token.signing_input, *der);
  }
  return false;
}

ClaimsOutcome check_claims(const json& claims, const ClaimRules& rules) {
  auto refuse = [](std::string reason) { return ClaimsOutcome{std::nullopt, std::move(reason)}; };
  if (text_member(claims, "iss") != rules.issuer) return refuse("the issuer is not the provider");

  // "aud" may be a text or an array; any other shape leaves `ours` false. Entries that are not
  // text cannot match but still count, so an array of our id and a number has 2 audiences and
  // needs "azp".
  auto audience = claims.find("aud");
  bool ours = false;
  std::size_t audiences = 0;
  if (audience != claims.end() && audience->is_string()) {
    audiences = 1;
    ours = *audience == rules.audience;
  } else if (audience != claims.end() && audience->is_array()) {
    audiences = audience->size();
    for (const auto& entry : *audience)
      ours = ours || (entry.is_string() && entry == rules.audience);
  }
  if (!ours) return refuse("the token is meant for another client");
  // The authorized party is the client the token was issued to: when named
  // it must be us, and with several audiences it must be named.
  auto party = claims.find("azp");
  if ((party != claims.end() || audiences > 1) && text_member(claims, "azp") != rules.audience) {
    return refuse("the token was given to another client");
  }

  const auto now = std::chrono::duration_cast<std::chrono::seconds>(rules.now.time_since_epoch());
  auto expires = seconds_claim(claims, "exp");
  auto issued = seconds_claim(claims, "iat");
  if (!expires || !issued) return refuse("the token lacks exp or iat");
  // With exp 1000 and a skew of 60, the token still passes at 1059 and is refused at 1060. With
  // iat 1000 it passes from 940 on.
  if (*expires + rules.skew.count() <= now.count()) return refuse("the token has expired");
  if (*issued - rules.skew.count() > now.count())
    return refuse("the token is issued in the future");

  const std::string nonce = text_member(claims, "nonce");
  // The rules hold only the nonce's hash, so the token's nonce is hashed before comparing. The
  // empty case is refused first, whatever hash is stored.
  if (nonce.empty() || tokens::hash(nonce) != rules.nonce_hash) {
    return refuse("the nonce is not the one sent");
  }

  // The identity is filled in before its last checks, but it leaves this function only when all of
  // them pass; each refusal carries nullopt in its place.
  Identity identity;
  identity.subject = text_member(claims, "sub");
  identity.email = text_member(claims, "email");
  identity.name = text_member(claims, "name");
  if (identity.subject.empty()) return refuse("the token names no subject");
  if (identity.email.empty()) return refuse("the token carries no e-mail address");
  auto verified = claims.find("email_verified");
  // Some providers send the flag as the text "true".
  bool email_verified =
      verified != claims.end() && ((verified->is_boolean() && verified->get<bool>()) ||
                                   (verified->is_string() && *verified == "true"));
  if (!email_verified) return refuse("the e-mail address is not verified");
  return {identity, {}};
}

}  // namespace tallyhold::oidc
