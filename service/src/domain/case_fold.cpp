#include "domain/case_fold.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tallyhold::text {

std::string case_fold(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  icu::UnicodeString folded;
  if (U_SUCCESS(status)) folded = fold->normalize(source, status);
  // ICU's own data is compiled in; should it still fail, full case folding
  // alone is the next best form.
  if (U_FAILURE(status)) folded = source.foldCase();
  std::string out;
  folded.toUTF8String(out);
  return out;
}

}  // namespace tallyhold::text
