/*
 * Builds the trusted comment for a version and platform key by filling the form the build
 * supplies, and checks a received comment by rebuilding that text for each acceptable key and
 * comparing whole strings. Nothing is parsed out of the received comment, so one extra space or a
 * different order of words is already a mismatch.
 */
#include "update/release_comment.h"

#include <algorithm>

#include "update/update_error.h"

#ifndef TALLYHOLD_RELEASE_COMMENT_FORMAT
#error "TALLYHOLD_RELEASE_COMMENT_FORMAT must come from the build (release_comment_format.txt)"
#endif

namespace tallyhold::update {

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that itself contains the placeholder
  // is not expanded again and the loop ends.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string release_comment(std::string_view version, std::string_view platform_key) {
  std::string comment = TALLYHOLD_RELEASE_COMMENT_FORMAT;
  replace_all(comment, "{version}", version);
  replace_all(comment, "{platform}", platform_key);
  return comment;
}

void check_release_comment(std::string_view trusted_comment, std::string_view version,
                           const std::vector<std::string>& platform_keys) {
  const auto names_this_release = [&](const std::string& key) {
    return trusted_comment == release_comment(version, key);
  };
  // With no keys there is nothing the comment could match, so an empty list is refused too.
  if (platform_keys.empty() ||
      std::none_of(platform_keys.begin(), platform_keys.end(), names_this_release)) {
    throw UpdateError("the update's signature was made for \"" + std::string(trusted_comment) +
                      "\", not for the offered \"" +
                      release_comment(version, platform_keys.empty() ? "" : platform_keys[0]) +
                      "\"");
  }
}

}  // namespace tallyhold::update
