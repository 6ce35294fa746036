/*
 * Serves the newest release manifest and the release files from the configured directory.
 */
#include "domain/domain_error.hpp"
#include "domain/releases.hpp"
#include "handlers/handlers.hpp"
#include "http/reply.hpp"
#include "http/static_files.hpp"

namespace tallyhold::handlers {

void latest_update(Call& call, Response& res) {
  auto manifest =
      call.config.releases_dir ? newest_release_manifest(*call.config.releases_dir) : std::nullopt;
  // No configured directory and no manifest found look the same to the client: an empty answer,
  // not an error.
  if (!manifest) {
    send_no_content(res);
    return;
  }
  res.set_header("Cache-Control", "no-cache");
  send_json(res, 200, *manifest);
}

void update_file(Call& call, Response& res) {
  if (!call.config.releases_dir) throw not_found("file");
  auto file = file_under(*call.config.releases_dir, "/" + call.params.at(0));
  // A missing file and one that cannot be sent both answer "not found".
  if (!file || !send_file(*file, res)) throw not_found("file");
}

}  // namespace tallyhold::handlers
