#include "update/update_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "signed_release.h"
#include "temp_folder.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

using nlohmann::json;
using testing::fake_linux_program;
using testing::read_file;
using testing::SignedRelease;
using testing::TempFolder;
using testing::write_file;

// A server in a function: one canned answer, every request kept.
struct FakeTransport {
  long status = 200;
  std::optional<std::uint64_t> content_length;
  std::vector<std::string> chunks;
  std::vector<HttpsGet> requests;

  HttpsGetter getter() {
    return [this](const HttpsGet& request, const OnHead& on_head, const OnChunk& on_chunk) {
      requests.push_back(request);
      const ResponseHead head{status, content_length};
      if (on_head(head)) {
        for (const auto& chunk : chunks) on_chunk(chunk);
      }
      return head;
    };
  }

  void answer(long with_status, const std::string& body, std::size_t chunk_size = 4096) {
    status = with_status;
    content_length = body.size();
    chunks.clear();
    for (std::size_t at = 0; at < body.size(); at += chunk_size) {
      chunks.push_back(body.substr(at, chunk_size));
    }
  }
};

UpdateSettings settings_with(std::string public_key) {
  UpdateSettings settings;
  settings.endpoint = "https://updates.test/api/updates/latest";
  settings.public_key = std::move(public_key);
  settings.running_version = *parse_semantic_version("0.6.0");
  settings.user_agent = "BRASK-Tallyhold-updater/0.6.0";
  settings.target = kLinuxTarget;
  return settings;
}

UpdateOffer offer_of(const std::string& signature) {
  return *read_check_reply(
      200,
      json{{"version", "0.6.1"},
           {"platforms",
            {{"linux-x86_64-bin",
              {{"url", "https://updates.test/f/app"}, {"signature", signature}}}}}}
          .dump(),
      *parse_semantic_version("0.6.0"), platform_keys(kLinuxTarget));
}

class UpdateSteps : public ::testing::Test {
 protected:
  SignedRelease release;
  FakeTransport transport;
  std::vector<json> progress;
  std::function<void(const json&)> report = [this](const json& message) {
    progress.push_back(message);
  };
  std::string program = fake_linux_program();

  std::string download_failure(const UpdateSettings& settings, const UpdateOffer& offer) {
    try {
      download_verified_installer(settings, offer, transport.getter(), report);
      return "";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }
};

TEST_F(UpdateSteps, TheCheckAsksForJsonWithTheUserAgentOnly) {
  transport.answer(204, "");
  EXPECT_FALSE(check_for_update(settings_with(release.public_key), transport.getter()));
  ASSERT_EQ(transport.requests.size(), 1u);
  const auto& request = transport.requests[0];
  EXPECT_EQ(request.url, "https://updates.test/api/updates/latest");
  EXPECT_EQ(request.headers, std::vector<std::string>{"Accept: application/json"});
  EXPECT_EQ(request.user_agent, "BRASK-Tallyhold-updater/0.6.0");

  transport.answer(200, R"({"version":"0.6.1","url":"https://u.test/a","signature":"c2ln"})", 7);
  const auto offer = check_for_update(settings_with(release.public_key), transport.getter());
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->installer.url, "https://u.test/a");

  transport.answer(503, "busy");
  EXPECT_THROW(check_for_update(settings_with(release.public_key), transport.getter()),
               UpdateError);
}

TEST_F(UpdateSteps, DownloadReportsEveryChunkThenVerifies) {
  transport.answer(200, program, 8192);
  const auto installer =
      download_verified_installer(settings_with(release.public_key),
                                  offer_of(release.sign(program)), transport.getter(), report);
  EXPECT_EQ(installer.bytes, program);
  EXPECT_EQ(installer.kind, InstallerKind::linux_program);

  const auto& request = transport.requests.at(0);
  EXPECT_EQ(request.url, "https://updates.test/f/app");
  EXPECT_EQ(request.headers, std::vector<std::string>{"Accept: application/octet-stream"});
  EXPECT_EQ(request.user_agent, "BRASK-Tallyhold-updater/0.6.0");

  std::vector<json> expected = {
      {{"event", "Started"}, {"data", {{"contentLength", program.size()}}}}};
  for (const auto& chunk : transport.chunks) {
    expected.push_back({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  }
  expected.push_back({{"event", "Finished"}});
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(transport.chunks.size(), 3u);
}

TEST_F(UpdateSteps, AnUnknownLengthStartsWithNull) {
  transport.answer(200, program, 100000);
  transport.content_length.reset();
  download_verified_installer(settings_with(release.public_key), offer_of(release.sign(program)),
                              transport.getter(), report);
  EXPECT_EQ(progress.front(), (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(UpdateSteps, ADownloadOutside2xxFailsWithItsStatus) {
  transport.answer(404, "not found");
  EXPECT_EQ(download_failure(settings_with(release.public_key), offer_of(release.sign(program))),
            "Download request failed with status: 404");
  EXPECT_TRUE(progress.empty());
}

TEST_F(UpdateSteps, NothingThatFailsToVerifyIsHandedOn) {
  const auto signature = release.sign(program);
  auto tampered = program;
  tampered[program.size() / 2] ^= 0x01;
  transport.answer(200, tampered);
  EXPECT_EQ(download_failure(settings_with(release.public_key), offer_of(signature)),
            "the update's signature does not match the downloaded file");

  // Another build's key.
  SignedRelease other;
  transport.answer(200, program);
  EXPECT_EQ(download_failure(settings_with(other.public_key), offer_of(signature))
                .rfind("the update was signed with another key", 0),
            0u);

  // A signed file that is no program for this system.
  const std::string script = "#!/bin/sh\necho hello\n";
  transport.answer(200, script);
  EXPECT_EQ(download_failure(settings_with(release.public_key), offer_of(release.sign(script))),
            "invalid updater binary format");
}

TEST_F(UpdateSteps, KeysThatCannotVerifyAnythingDownloadNothing) {
  transport.answer(200, program);
  const auto signature = release.sign(program);
  EXPECT_EQ(download_failure(settings_with(""), offer_of(signature)),
            "this build has no update public key");
  EXPECT_EQ(download_failure(settings_with("bm90IGEga2V5"), offer_of(signature)),
            "the update public key is not a minisign public key file");
  EXPECT_EQ(download_failure(settings_with(release.public_key), offer_of("not base64!")),
            "the update signature is not valid Base64");
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(UpdateSteps, InstallingOnLinuxReplacesTheProgramFile) {
  TempFolder folder;
  const auto executable = folder / "brask-tallyhold";
  write_file(executable, "0.6.0");
  install_linux_program({program, InstallerKind::linux_program}, executable);
  EXPECT_EQ(read_file(executable), program);
  EXPECT_THROW(install_linux_program({"MZ", InstallerKind::setup_program}, executable),
               UpdateError);
  EXPECT_EQ(read_file(executable), program);
}

}  // namespace
}  // namespace tallyhold::update
