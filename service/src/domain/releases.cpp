/*
 * Reads and orders semantic versions, and uses that order to pick the newest release manifest in a
 * folder. parse_version admits only well-formed text, and the comparison relies on the form it
 * guarantees, above all on numbers without leading zeros. Manifests that cannot be read or carry
 * no valid version are passed over, so one bad file does not hide the others.
 */
#include "domain/releases.hpp"

#include <charconv>
#include <fstream>
#include <regex>

namespace tallyhold {

namespace {

bool numeric(const std::string& id) {
  return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

// Numeric identifiers compare by value and rank below those with letters or hyphens, which compare
// by character code.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = numeric(a), b_num = numeric(b);
  if (a_num && b_num) {
    // Without leading zeros the longer number is the larger, so 2 ranks below 11 and no length can
    // overflow an integer.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A pre-release ranks below the same version without one.
  if (pre_release.empty() || other.pre_release.empty()) {
    // At least one list is empty here, so equal sizes mean that both are.
    return other.pre_release.size() == pre_release.size() ? std::strong_ordering::equal
           : pre_release.empty()                          ? std::strong_ordering::greater
                                                          : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < pre_release.size() && i < other.pre_release.size(); ++i) {
    if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
  }
  // When all shared identifiers match, the longer list wins: alpha ranks below alpha.1.
  return pre_release.size() <=> other.pre_release.size();
}

std::optional<SemanticVersion> parse_version(std::string text) {
  while (!text.empty() && text.front() == 'v') text.erase(0, 1);
  static const std::regex pattern(
      R"(^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?$)");
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  // The pattern allows nine digits at most, so each part fits an int.
  SemanticVersion version{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), {}};
  if (match[4].matched) {
    std::string pre = match[4];
    std::size_t start = 0;
    // The bound includes pre.size() so that a trailing dot yields one last empty identifier, which
    // is then refused.
    while (start <= pre.size()) {
      std::size_t end = pre.find('.', start);
      if (end == std::string::npos) end = pre.size();
      std::string id = pre.substr(start, end - start);
      if (id.empty() || (numeric(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      version.pre_release.push_back(id);
      start = end + 1;
    }
  }
  return version;
}

std::optional<nlohmann::json> newest_release_manifest(const std::filesystem::path& folder) {
  std::optional<nlohmann::json> newest;
  std::optional<SemanticVersion> newest_version;
  std::error_code error;
  // With the error code given, a folder that cannot be opened makes an empty loop and the result
  // is nullopt.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    // With exceptions off, broken JSON gives a discarded value, which is not an object and is
    // skipped below.
    auto manifest = nlohmann::json::parse(in, nullptr, false);
    if (!manifest.is_object()) continue;
    // If both fields are missing, the lookup of name yields null, which the string check skips.
    auto version_field = manifest.contains("version") ? manifest["version"] : manifest["name"];
    if (!version_field.is_string()) continue;
    auto version = parse_version(version_field.get<std::string>());
    // Strictly greater, so of two files with equal precedence the first one visited stays.
    if (version && (!newest_version || *version > *newest_version)) {
      newest_version = version;
      newest = std::move(manifest);
    }
  }
  return newest;
}

}  // namespace tallyhold
