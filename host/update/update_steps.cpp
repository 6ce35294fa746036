#include "update/update_steps.h"

#include "update/executable_replacement.h"
#include "update/minisign.h"
#include "update/update_error.h"

namespace tallyhold::update {

namespace {

using nlohmann::json;

MinisignPublicKey build_public_key(const UpdateSettings& settings) {
  if (settings.public_key.empty()) throw UpdateError("this build has no update public key");
  return read_minisign_public_key(decode_base64(settings.public_key, "the update public key"));
}

}  // namespace

std::optional<UpdateOffer> check_for_update(const UpdateSettings& settings,
                                            const HttpsGetter& get) {
  HttpsGet request{settings.endpoint,
                   {"Accept: application/json"},
                   settings.user_agent,
                   settings.extra_ca_file,
                   settings.stall_limit};
  std::string body;
  const auto head = get(
      request, [](const ResponseHead& head) { return head.status >= 200 && head.status <= 299; },
      [&body](std::string_view chunk) { body.append(chunk); });
  return read_check_reply(head.status, body, settings.running_version,
                          platform_keys(settings.target));
}

json download_started_message(std::optional<std::uint64_t> content_length) {
  return {{"event", "Started"},
          {"data", {{"contentLength", content_length ? json(*content_length) : json(nullptr)}}}};
}

json download_progress_message(std::size_t chunk_length) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

json download_finished_message() { return {{"event", "Finished"}}; }

VerifiedInstaller download_verified_installer(const UpdateSettings& settings,
                                              const UpdateOffer& offer, const HttpsGetter& get,
                                              const std::function<void(const json&)>& progress) {
  // Both keys are read before anything is fetched: a build or manifest that
  // cannot verify anything downloads nothing.
  const auto key = build_public_key(settings);
  const auto signature =
      read_minisign_signature(decode_base64(offer.installer.signature, "the update signature"));

  HttpsGet request{offer.installer.url,
                   {"Accept: application/octet-stream"},
                   settings.user_agent,
                   settings.extra_ca_file,
                   settings.stall_limit};
  std::string bytes;
  const auto head = get(
      request,
      [&progress](const ResponseHead& head) {
        if (head.status < 200 || head.status > 299) return false;
        progress(download_started_message(head.content_length));
        return true;
      },
      [&](std::string_view chunk) {
        bytes.append(chunk);
        progress(download_progress_message(chunk.size()));
      });
  if (head.status < 200 || head.status > 299) {
    throw UpdateError("Download request failed with status: " + std::to_string(head.status));
  }
  progress(download_finished_message());

  verify_minisign(bytes, signature, key);
  const auto kind = recognise_installer(bytes, settings.target);
  return {std::move(bytes), kind};
}

void install_linux_program(const VerifiedInstaller& installer,
                           const std::filesystem::path& executable) {
  if (installer.kind != InstallerKind::linux_program) {
    throw UpdateError("invalid updater binary format");
  }
  replace_executable(executable, installer.bytes);
}

}  // namespace tallyhold::update
