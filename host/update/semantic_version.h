#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::update {

// A semantic version (semver.org 2.0.0): major.minor.patch, an optional
// pre-release made of dot-separated identifiers and optional build metadata,
// which takes no part in precedence.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;

  // Precedence: major, minor, patch, then the pre-release (a version without
  // one ranks above the same version with one). Build metadata is ignored,
  // so two versions that differ only in it compare equal.
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

// Reads a version, after removing any leading "v" characters. Empty when the
// rest is not a semantic version (leading zeros, empty identifiers, characters
// outside [0-9A-Za-z-], numbers too large).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The normal form: "1.2.3-rc.1+build.5", without any "v".
std::string to_string(const SemanticVersion& version);

}  // namespace tallyhold::update
