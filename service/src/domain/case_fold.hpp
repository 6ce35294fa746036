#pragma once
#include <string>
#include <string_view>

namespace tallyhold::text {

// The caseless form of a UTF-8 text for matching names: Unicode compatibility
// normalisation with full case folding (NFKC_Casefold), so "ÁGATA", "ágata"
// and a decomposed "a" + U+0301 "gata" all fold alike, and "Straße" to
// "strasse". Bytes that are not UTF-8 fold to U+FFFD.
std::string case_fold(std::string_view utf8);

}  // namespace tallyhold::text
