/*
 * Carries an update from question to replaced program file. The offer from check_for_update feeds
 * download_verified_installer, whose result goes to install_linux_program. Both requests work
 * alike: the head callback accepts only a 2xx reply and starts the size limit, the chunk callback
 * counts before it stores, and finish closes the count.
 */
#include "update/update_steps.h"

#include "update/body_limit.h"
#include "update/minisign.h"
#include "update/release_comment.h"
#include "update/update_error.h"

namespace tallyhold::update {

namespace {

using nlohmann::json;

// Called for a download, not for a check, so a missing or malformed key shows up only once a
// download is asked for.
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
  BodyLimit limit(settings.manifest_limit, "the update manifest");
  const auto head = get(
      request,
      [&limit](const ResponseHead& head) {
        // Any other status leaves the limit unstarted, which is why finish is skipped for it
        // below; read_check_reply gets the status and judges it.
        if (head.status < 200 || head.status > 299) return false;
        limit.start(head);
        return true;
      },
      [&](std::string_view chunk) {
        limit.count(chunk.size());
        body.append(chunk);
      });
  if (head.status >= 200 && head.status <= 299) limit.finish();
  return read_check_reply(head.status, body, settings.running_version,
                          platform_keys(settings.target));
}

json download_started_message(std::optional<std::uint64_t> content_length) {
  // An unknown length is sent as null, so contentLength is present in either case.
  return {{"event", "Started"},
          {"data", {{"contentLength", content_length ? json(*content_length) : json(nullptr)}}}};
}

json download_progress_message(std::size_t chunk_length) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

json download_finished_message() { return {{"event", "Finished"}}; }

VerifiedInstaller download_verified_installer(const UpdateSettings& settings,
                                              const UpdateOffer& offer, const HttpsGetter& get,
                                              const std::function<void(const json&)>& progress,
                                              const std::filesystem::path& executable) {
  // The keys and the trusted comment are checked before anything is fetched:
  // a build, manifest or signature that cannot lead to an install downloads
  // nothing.
  const auto key = build_public_key(settings);
  const auto signature =
      read_minisign_signature(decode_base64(offer.installer.signature, "the update signature"));
  verify_minisign_comment(signature, key);
  check_release_comment(signature.trusted_comment, to_string(offer.manifest.version),
                        offer.platform_keys);

  // Staged next to the program so that the final rename stays within one folder.
  auto file = StagedExecutable::create_beside(executable);
  BodyLimit limit(settings.download_limit, "the update download");
  HttpsGet request{offer.installer.url,
                   {"Accept: application/octet-stream"},
                   settings.user_agent,
                   settings.extra_ca_file,
                   settings.stall_limit};
  const auto head = get(
      request,
      [&](const ResponseHead& head) {
        if (head.status < 200 || head.status > 299) return false;
        limit.start(head);
        progress(download_started_message(head.content_length));
        return true;
      },
      [&](std::string_view chunk) {
        limit.count(chunk.size());
        file.write(chunk);
        progress(download_progress_message(chunk.size()));
      });
  // Nothing has been reported on progress in this case, since Started is sent only after a 2xx
  // head.
  if (head.status < 200 || head.status > 299) {
    throw UpdateError("Download request failed with status: " + std::to_string(head.status));
  }
  limit.finish();
  // Finished means that the bytes have arrived, not that they verified: the signature check below
  // can still throw after it.
  progress(download_finished_message());

  // The signature is checked over the file read back through a mapping, not over the chunks as
  // they passed, so the writing must be finished first.
  file.finish();
  const MappedFile downloaded(file.path());
  verify_minisign(downloaded.bytes(), signature, key);
  const auto kind = recognise_installer(downloaded.bytes(), settings.target);
  return {std::move(file), kind};
}

// Another kind of installer is refused before commit, so the program file stays as it was.
void install_linux_program(VerifiedInstaller& installer) {
  if (installer.kind != InstallerKind::linux_program) {
    throw UpdateError("invalid updater binary format");
  }
  installer.file.commit();
}

}  // namespace tallyhold::update
