/*
 * Wraps the Brotli C library in two whole-buffer calls. Decompression streams through a fixed
 * chunk, because the unpacked size is not known beforehand; compression makes a single call into a
 * buffer sized for the worst case. Failures reported by the library surface as BrotliError.
 */
#include "asset_table/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

namespace tallyhold::assets {

namespace {

// Lets unique_ptr free the C decoder state on every way out, the throws inside the loop included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::vector<unsigned char> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw BrotliError("cannot create a Brotli decoder");

  std::vector<unsigned char> out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::vector<unsigned char> chunk(64 * 1024);
  // The decoder moves next_in and available_in forward itself, so each pass resumes where the last
  // stopped, while the chunk is offered afresh. An output of 150,000 bytes needs at least three
  // passes of 65,536.
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Appended before the result is examined, since the final, successful pass can deliver bytes
    // too; next_out marks the end of what was written.
    out.insert(out.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) throw BrotliError("trailing bytes after the Brotli stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All the input was offered from the start, so a request for more means it was cut short.
        // Empty input ends here as well.
        throw BrotliError("the Brotli stream ends early");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        throw BrotliError(std::string("corrupt Brotli stream: ") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

std::vector<unsigned char> brotli_compress(std::span<const unsigned char> plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()));
  // The library returns a bound of 0 when the size would overflow. Empty input has a non-zero
  // bound and passes.
  if (out.empty()) throw BrotliError("input too large for Brotli");
  // Holds the buffer's capacity going in and the compressed length coming out, to which the vector
  // is then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             plain.size(), plain.data(), &size, out.data())) {
    throw BrotliError("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace tallyhold::assets
