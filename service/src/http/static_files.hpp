#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace tallyhold {

// The file a URL path names inside root, or nullopt when it names none or
// would leave root (dot segments, symbolic links pointing outside).
std::optional<std::filesystem::path> file_under(const std::filesystem::path& root,
                                                const std::string& url_path);

std::string content_type_for(const std::filesystem::path& file);

// True for a path the start page may stand in for: the interface's own
// routes. Not for a built file that is missing (anything under /assets/, the
// service worker, the manifest, scripts, styles, images, fonts): a browser
// must see it missing rather than get HTML under its name.
bool start_page_may_answer(std::string_view url_path);

// Serves the built interface: the named file, or index.html for any other
// path so that the interface's own routes load. False when neither exists.
bool serve_interface(const std::filesystem::path& root, const Request& request, Response& res);

// Answers with one file and its content type, streamed from disk when the
// reply is written; false when there is no such file. The file is not opened
// here: the transport opens it, or answers 404 or 503 when it cannot.
bool send_file(const std::filesystem::path& file, Response& res);

}  // namespace tallyhold
