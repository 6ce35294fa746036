#include "update/package_ownership.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tallyhold::update {

bool file_list_names(std::string_view file_list, const std::filesystem::path& program) {
  const std::string wanted = program.lexically_normal().string();
  while (!file_list.empty()) {
    const auto end = file_list.find('\n');
    std::string_view line = file_list.substr(0, end);
    file_list = end == std::string_view::npos ? std::string_view{} : file_list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == wanted) return true;
  }
  return false;
}

std::optional<std::string> owning_package(const std::filesystem::path& program,
                                          const std::filesystem::path& dpkg_info) {
  // dpkg records paths as the package ships them; with a merged /usr the
  // program may run as /usr/bin/x while the list says /bin/x or the other
  // way round, so both the path and its real path are looked for.
  std::error_code error;
  const auto real = std::filesystem::weakly_canonical(program, error);
  std::filesystem::directory_iterator entries(dpkg_info, error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    const auto& path = entry.path();
    if (path.extension() != ".list") continue;
    std::ifstream in(path, std::ios::binary);
    const std::string list{std::istreambuf_iterator<char>(in), {}};
    if (file_list_names(list, program) || (!real.empty() && file_list_names(list, real))) {
      auto name = path.stem().string();
      // Multi-arch packages' lists are NAME:ARCH.list.
      if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace tallyhold::update
