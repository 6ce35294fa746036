#include "update/package_ownership.h"

#include <fstream>
#include <iterator>
#include <string>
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

bool installed_by_package(const std::filesystem::path& program, std::string_view package,
                          const std::filesystem::path& dpkg_info) {
  std::ifstream in(dpkg_info / (std::string(package) + ".list"), std::ios::binary);
  if (!in) return false;
  const std::string list{std::istreambuf_iterator<char>(in), {}};
  // dpkg records paths as the package ships them; with a merged /usr the
  // program may run as /usr/bin/x while the list says /bin/x or the other
  // way round, so both the path and its real path are looked for.
  std::error_code error;
  const auto real = std::filesystem::weakly_canonical(program, error);
  return file_list_names(list, program) || (!real.empty() && file_list_names(list, real));
}

}  // namespace tallyhold::update
