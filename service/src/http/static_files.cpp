#include "http/static_files.hpp"

#include <map>
#include <set>

#include "domain/text.hpp"

namespace tallyhold {

namespace fs = std::filesystem;

std::optional<fs::path> file_under(const fs::path& root, const std::string& url_path) {
  std::string relative = url_path;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.empty()) return std::nullopt;
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  fs::path candidate = fs::path(relative).lexically_normal();
  for (const auto& part : candidate) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  std::error_code error;
  fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  fs::path real_file = fs::canonical(real_root / candidate, error);
  if (error || !fs::is_regular_file(real_file, error)) return std::nullopt;
  auto [root_end, ignored] =
      std::mismatch(real_root.begin(), real_root.end(), real_file.begin(), real_file.end());
  if (root_end != real_root.end()) return std::nullopt;
  return real_file;
}

std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".exe", "application/vnd.microsoft.portable-executable"},
      {".msi", "application/x-msi"},
      {".sig", "text/plain; charset=utf-8"},
  };
  auto found = kTypes.find(text::lower(file.extension().string()));
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

bool start_page_may_answer(std::string_view url_path) {
  if (url_path.starts_with("/assets/")) return false;
  const auto name = url_path.substr(url_path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  static const std::set<std::string, std::less<>> kBuiltExtensions = {
      ".js",  ".mjs", ".css",   ".map",  ".json", ".webmanifest", ".png", ".svg",
      ".ico", ".jpg", ".woff2", ".woff", ".ttf",  ".otf",         ".wasm"};
  return !kBuiltExtensions.contains(text::lower(std::string(name.substr(dot))));
}

bool send_file(const fs::path& file, Response& res) {
  // Checked without opening it: the transport opens it when it has a
  // descriptor to spare.
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  res.status = 200;
  res.set_content({}, content_type_for(file));
  // Streamed by the transport with its length; never read whole into memory.
  res.file = file;
  return true;
}

bool serve_interface(const fs::path& root, const Request& request, Response& res) {
  if (auto file = file_under(root, request.path)) {
    // Built assets carry a content hash in their names and never change.
    bool hashed = request.path.starts_with("/assets/");
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    return send_file(*file, res);
  }
  // A path that would leave the folder is refused outright, not answered with
  // the start page; so is a missing built file, which must not load as HTML
  // (a worker script answered with the start page would break its update).
  for (const auto& part : fs::path(request.path)) {
    if (part == "..") return false;
  }
  if (!start_page_may_answer(request.path)) return false;
  auto index = file_under(root, "/index.html");
  if (!index) return false;
  res.set_header("Cache-Control", "no-cache");
  return send_file(*index, res);
}

}  // namespace tallyhold
