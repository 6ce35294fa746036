#pragma once

#include <span>
#include <stdexcept>
#include <vector>

namespace tallyhold::assets {

struct BrotliError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Decodes a complete Brotli stream; throws BrotliError when the input is
// corrupt or ends early.
std::vector<unsigned char> brotli_decompress(std::span<const unsigned char> compressed);

// Encodes at the highest quality; used by the build's table generator.
std::vector<unsigned char> brotli_compress(std::span<const unsigned char> plain);

}  // namespace tallyhold::assets
