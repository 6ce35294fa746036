#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tallyhold {

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;

  // Precedence by the semantic-versioning rules (build metadata ignored).
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const = default;
};

// Reads "1.2.3", "v1.2.3-beta.1+build"; nullopt when it is not a version.
std::optional<SemanticVersion> parse_version(std::string text);

// The manifest (*.json, with `version` or `name`) of the newest release in the folder.
std::optional<nlohmann::json> newest_release_manifest(const std::filesystem::path& folder);

}  // namespace tallyhold
