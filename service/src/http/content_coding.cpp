/*
 * Picks a coding for a reply body from the client's Accept-Encoding text and compresses the body
 * in it. choose_coding splits the field at commas, has q_value read the weight of an element and
 * compares the results; callers pass the chosen value to encode for the bytes and to coding_name
 * for the header token. No state is kept between calls, and a body is compressed in one go in
 * memory. Failed compression throws std::runtime_error, while a malformed list element is just
 * skipped.
 */
#include "http/content_coding.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <optional>
#include <stdexcept>

#include "domain/text.hpp"

namespace tallyhold {

namespace {

// Speed over size: a clan's whole stock is compressed on every changed read,
// and JSON shrinks about tenfold even at these levels.
constexpr int kGzipLevel = 3;
constexpr int kBrotliQuality = 4;

// HTTP's optional white space (spaces and tabs) around a list element.
std::string_view trim_ows(std::string_view text) {
  // Text of nothing but blanks gives an empty view. For " gzip " first is 1 and the last non-blank
  // is 4, so the length is 4 - 1 + 1 = 4.
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The q-value of one list element ("gzip;q=0.5"); nullopt when malformed.
std::optional<double> q_value(std::string_view parameters) {
  // An element without a q parameter has full weight. Parameters with other names are passed over.
  double q = 1.0;
  while (!parameters.empty()) {
    auto end = parameters.find(';');
    auto parameter = trim_ows(parameters.substr(0, end));
    // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
    // text and the loop would not end.
    parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
    auto equals = parameter.find('=');
    if (equals == std::string::npos) continue;
    if (text::lower(trim_ows(parameter.substr(0, equals))) != "q") continue;
    auto value = trim_ows(parameter.substr(equals + 1));
    // qvalue = ( "0" [ "." 0*3DIGIT ] ) / ( "1" [ "." 0*3("0") ] )
    if (value.empty() || (value[0] != '0' && value[0] != '1') || value.size() > 5) {
      return std::nullopt;
    }
    // Rejects values such as "10"; a bare "0." still passes and counts as 0.
    if (value.size() > 1 && value[1] != '.') return std::nullopt;
    q = value[0] - '0';
    double scale = 0.1;
    for (std::size_t i = 2; i < value.size(); ++i, scale /= 10) {
      if (value[i] < '0' || value[i] > '9') return std::nullopt;
      q += (value[i] - '0') * scale;
    }
    // A leading 1 allows only zeros after the point: "1.000" passes, "1.001" adds up to more than
    // 1 and is malformed.
    if (q > 1.0) return std::nullopt;
  }
  return q;
}

std::string gzip(std::string_view body) {
  z_stream stream{};
  // 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  // deflateBound needs the initialised stream. With room for the worst case, a single deflate call
  // with Z_FINISH can complete the whole body.
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Freed before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip: cannot compress");
  return out;
}

std::string brotli(std::string_view body) {
  std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
  if (size == 0) throw std::runtime_error("brotli: body too large");
  std::string out(size, '\0');
  // size goes in as the room in out and comes back as the number of bytes written, which the
  // resize below relies on.
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                             reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli: cannot compress");
  }
  out.resize(size);
  return out;
}

}  // namespace

ContentCoding choose_coding(std::string_view accept_encoding) {
  std::optional<double> br, gzip_q, any;
  while (!accept_encoding.empty()) {
    auto end = accept_encoding.find(',');
    std::string_view element = accept_encoding.substr(0, end);
    accept_encoding =
        end == std::string_view::npos ? std::string_view() : accept_encoding.substr(end + 1);
    auto semicolon = element.find(';');
    std::string name = text::lower(trim_ows(element.substr(0, semicolon)));
    if (name.empty()) continue;
    auto q = q_value(semicolon == std::string_view::npos ? std::string_view()
                                                         : element.substr(semicolon + 1));
    // A malformed element counts as not listed, so a broken "gzip" entry still leaves "*" to
    // decide.
    if (!q) continue;
    if (name == "br") {
      br = *q;
    } else if (name == "gzip" || name == "x-gzip") {
      gzip_q = *q;
    } else if (name == "*") {
      any = *q;
    }
  }
  double br_q = br.value_or(0.0);
  // An explicit gzip entry overrides the wildcard even at zero: "gzip;q=0, *" gives 0 here and
  // ends as identity, while "*;q=0.3" alone gives gzip 0.3.
  double gz_q = gzip_q ? *gzip_q : any.value_or(0.0);
  if (br_q > 0 && br_q >= gz_q) return ContentCoding::br;
  if (gz_q > 0) return ContentCoding::gzip;
  return ContentCoding::identity;
}

std::string_view coding_name(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::gzip:
      return "gzip";
    case ContentCoding::br:
      return "br";
    case ContentCoding::identity:
      break;
  }
  return "";
}

// The result owns its bytes in every case, so identity costs a copy of the body.
std::string encode(std::string_view body, ContentCoding coding) {
  switch (coding) {
    case ContentCoding::gzip:
      return gzip(body);
    case ContentCoding::br:
      return brotli(body);
    case ContentCoding::identity:
      break;
  }
  return std::string(body);
}

}  // namespace tallyhold
