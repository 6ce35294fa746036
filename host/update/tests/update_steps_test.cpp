/*
 * Runs the check, download and install steps against an in-memory server, with real signatures
 * from SignedRelease and real files in temporary folders. A test sets the canned answer, builds an
 * offer by passing manifest JSON through read_check_reply, and runs the step with settings that
 * hold the matching public key. It then looks at the error text, the requests made, the progress
 * messages and the files left beside the program. The number of requests and of chunks taken shows
 * how early a step refused, which matters as much here as the refusal itself.
 */
#include "update/update_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "signed_release.h"
#include "temp_folder.h"
#include "update/release_comment.h"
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
  // Empty stands for a server that announces no length.
  std::optional<std::uint64_t> content_length;
  std::vector<std::string> chunks;
  std::vector<HttpsGet> requests;

  // The returned function holds a pointer to this object, so the transport must outlive it. As
  // with a real transfer, the head is handed over first and the body follows only if on_head
  // returns true.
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

  // Chunks handed on before the reader stopped the transfer (by throwing).
  std::size_t delivered = 0;

  HttpsGetter counting_getter() {
    return [this](const HttpsGet& request, const OnHead& on_head, const OnChunk& on_chunk) {
      requests.push_back(request);
      delivered = 0;
      const ResponseHead head{status, content_length};
      if (on_head(head)) {
        for (const auto& chunk : chunks) {
          on_chunk(chunk);
          // Counted after on_chunk returns, so a chunk whose handling throws is not included.
          ++delivered;
        }
      }
      return head;
    };
  }

  // Also announces the body's true length, so a test that wants a missing or false length must set
  // content_length after this call. The last chunk may be shorter: 20000 bytes in chunks of 8192
  // become 8192, 8192 and 3616. An empty body gives no chunks.
  void answer(long with_status, const std::string& body, std::size_t chunk_size = 4096) {
    status = with_status;
    content_length = body.size();
    chunks.clear();
    for (std::size_t at = 0; at < body.size(); at += chunk_size) {
      chunks.push_back(body.substr(at, chunk_size));
    }
  }
};

// The running version is 0.6.0, so the 0.6.1 offered by most tests counts as newer. The target is
// fixed to Linux instead of kThisBuild, so the expectations are the same on every system the tests
// run on.
UpdateSettings settings_with(std::string public_key) {
  UpdateSettings settings;
  settings.endpoint = "https://updates.test/api/updates/latest";
  settings.public_key = std::move(public_key);
  settings.running_version = *parse_semantic_version("0.6.0");
  settings.user_agent = "BRASK-Tallyhold-updater/0.6.0";
  settings.target = kLinuxTarget;
  return settings;
}

// Goes through the real manifest reader, so the offer records the key it was chosen under just as
// in the program. The optional is dereferenced unchecked: version must be newer than 0.6.0 and key
// one of the Linux keys.
UpdateOffer offer_of(const std::string& signature, const std::string& version = "0.6.1",
                     const std::string& key = "linux-x86_64-bin") {
  return *read_check_reply(
      200,
      json{
          {"version", version},
          {"platforms", {{key, {{"url", "https://updates.test/f/app"}, {"signature", signature}}}}}}
          .dump(),
      *parse_semantic_version("0.6.0"), platform_keys(kLinuxTarget));
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted to make them comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a new fixture object, and with it a new key pair, folder and progress list.
// Members are initialised in the order they are declared, which executable relies on, as it is
// built from app_folder.
class UpdateSteps : public ::testing::Test {
 protected:
  SignedRelease release;
  FakeTransport transport;
  std::vector<json> progress;
  std::function<void(const json&)> report = [this](const json& message) {
    progress.push_back(message);
  };
  std::string program = fake_linux_program();
  TempFolder app_folder;
  std::filesystem::path executable = app_folder / "brask-tallyhold";

  // The installed content differs from `program`, so reading the file back tells whether it was
  // replaced.
  void SetUp() override { write_file(executable, "0.6.0 program"); }

  VerifiedInstaller download(const UpdateSettings& settings, const UpdateOffer& offer) {
    return download_verified_installer(settings, offer, transport.getter(), report, executable);
  }

  // Gives the error text, or an empty string when the download verified. The installer itself is
  // dropped, so this suits only tests that do not look at the file.
  std::string download_failure(const UpdateSettings& settings, const UpdateOffer& offer) {
    try {
      download(settings, offer);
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
  // The whole list is compared, so an extra header would fail the test too.
  EXPECT_EQ(request.headers, std::vector<std::string>{"Accept: application/json"});
  EXPECT_EQ(request.user_agent, "BRASK-Tallyhold-updater/0.6.0");

  // Sent in pieces of 7 bytes, so the reader must join the chunks before parsing. The signature
  // was not made with the fixture's key and the offer is still returned: verifying belongs to the
  // download step.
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
      download(settings_with(release.public_key), offer_of(release.sign(program)));
  // Written to a hidden file beside the program (on Windows into a new
  // folder under the temporary one), and the program stays as it was.
  EXPECT_EQ(read_file(installer.file.path()), program);
#ifdef _WIN32
  // Appending an empty name gives both paths a trailing separator, whether or not the system's
  // temporary path already ends in one.
  EXPECT_EQ((installer.file.path().parent_path().parent_path() / "").lexically_normal(),
            (std::filesystem::temp_directory_path() / "").lexically_normal());
  EXPECT_EQ(
      installer.file.path().parent_path().filename().string().rfind(".brask-tallyhold.update-", 0),
      0u);
#else
  EXPECT_EQ(installer.file.path().parent_path(), app_folder.path());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the name is random.
  EXPECT_EQ(installer.file.path().filename().string().rfind(".brask-tallyhold.update-", 0), 0u);
#endif
  EXPECT_EQ(read_file(executable), "0.6.0 program");
  EXPECT_EQ(installer.kind, InstallerKind::linux_program);

  const auto& request = transport.requests.at(0);
  EXPECT_EQ(request.url, "https://updates.test/f/app");
  EXPECT_EQ(request.headers, std::vector<std::string>{"Accept: application/octet-stream"});
  EXPECT_EQ(request.user_agent, "BRASK-Tallyhold-updater/0.6.0");

  // One Started, then one Progress for each chunk with that chunk's own size and not a running
  // total, then Finished.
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
  // The chunk size exceeds the 20000 bytes of the program, so everything arrives in one chunk. The
  // length is cleared afterwards because answer() sets it.
  transport.answer(200, program, 100000);
  transport.content_length.reset();
  download(settings_with(release.public_key), offer_of(release.sign(program)));
  EXPECT_EQ(progress.front(), (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(UpdateSteps, ADownloadOutside2xxFailsWithItsStatus) {
  transport.answer(404, "not found");
  EXPECT_EQ(download_failure(settings_with(release.public_key), offer_of(release.sign(program))),
            "Download request failed with status: 404");
  // The status is judged before Started is reported, so a listener sees no download begin.
  EXPECT_TRUE(progress.empty());
}

TEST_F(UpdateSteps, NothingThatFailsToVerifyIsHandedOn) {
  const auto signature = release.sign(program);
  auto tampered = program;
  // Flips one bit in the middle, far behind the ELF header and without changing the length, so the
  // signature is the only check that can object.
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

  // What did not verify is not left beside the program.
  EXPECT_EQ(names_in(app_folder.path()), std::vector<std::string>{"brask-tallyhold"});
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
  // Both the key and the signature are read before the transport is called, so an unusable one
  // costs no download.
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(UpdateSteps, InstallingOnLinuxReplacesTheProgramFile) {
  // The kind alone decides here: a file marked as a setup program is refused and the installed
  // program stays as it was.
  VerifiedInstaller setup{stage_executable_beside(executable, "MZ"), InstallerKind::setup_program};
  EXPECT_THROW(install_linux_program(setup), UpdateError);
  EXPECT_EQ(read_file(executable), "0.6.0 program");

  VerifiedInstaller linux_program{stage_executable_beside(executable, program),
                                  InstallerKind::linux_program};
  install_linux_program(linux_program);
  EXPECT_EQ(read_file(executable), program);
}

// The trusted comment binds the signature to one version and platform key:
// a release signed for another, offered under a new manifest, is refused
// before anything is downloaded.
TEST_F(UpdateSteps, TheSignatureMustNameTheOfferedVersionAndPlatformKey) {
  transport.answer(200, program);
  const auto comment = [](const char* version, const char* key) {
    return release_comment(version, key);
  };
  struct Case {
    const char* name;
    std::string trusted_comment;
    const char* offered_version;
    const char* offered_key;
    // Empty when the download is expected to pass.
    std::string error;
  };
  // The comment is compared as a whole text, with the offered version in its normal form. So
  // \"v0.6.1\" matches a comment naming 0.6.1, while \"0.6.1+rebuilt\" does not, although the two
  // versions rank as equal. Text added after an otherwise right comment is refused as well.
  const Case cases[] = {
      {"the version and key signed", comment("0.6.1", "linux-x86_64-bin"), "0.6.1",
       "linux-x86_64-bin", ""},
      {"the plain key signed and chosen", comment("0.6.1", "linux-x86_64"), "0.6.1", "linux-x86_64",
       ""},
      {"written with a leading v", comment("0.6.1", "linux-x86_64-bin"), "v0.6.1",
       "linux-x86_64-bin", ""},
      {"an older release offered as 9.9.9", comment("0.6.1", "linux-x86_64-bin"), "9.9.9",
       "linux-x86_64-bin",
       "the update's signature was made for \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\", not for "
       "the offered \"BRASK-Tallyhold 9.9.9 linux-x86_64-bin\""},
      {"build metadata differs", comment("0.6.1", "linux-x86_64-bin"), "0.6.1+rebuilt",
       "linux-x86_64-bin",
       "the update's signature was made for \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\", not for "
       "the offered \"BRASK-Tallyhold 0.6.1+rebuilt linux-x86_64-bin\""},
      {"signed for the other key", comment("0.6.1", "linux-x86_64"), "0.6.1", "linux-x86_64-bin",
       "the update's signature was made for \"BRASK-Tallyhold 0.6.1 linux-x86_64\", not for the "
       "offered \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\""},
      {"signed for Windows", comment("0.6.1", "windows-x86_64-nsis"), "0.6.1", "linux-x86_64-bin",
       "the update's signature was made for \"BRASK-Tallyhold 0.6.1 windows-x86_64-nsis\", not "
       "for the offered \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\""},
      {"minisign's own comment", "timestamp:1700000000\tfile:app\thashed", "0.6.1",
       "linux-x86_64-bin",
       "the update's signature was made for \"timestamp:1700000000\tfile:app\thashed\", not for "
       "the offered \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\""},
      {"a comment with more after it", comment("0.6.1", "linux-x86_64-bin") + " extra", "0.6.1",
       "linux-x86_64-bin",
       "the update's signature was made for \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin extra\", "
       "not for the offered \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\""},
  };
  for (const auto& c : cases) {
    // The transport is shared by all cases, so earlier requests must be cleared for the count
    // below to hold.
    transport.requests.clear();
    const auto offer =
        offer_of(release.sign(program, c.trusted_comment), c.offered_version, c.offered_key);
    EXPECT_EQ(download_failure(settings_with(release.public_key), offer), c.error) << c.name;
    // One request for an accepted offer and none for a refused one: the comment is checked before
    // the download starts.
    EXPECT_EQ(transport.requests.size(), c.error.empty() ? 1u : 0u) << c.name;
  }
  // Even the accepted cases leave the program alone, since downloading does not install.
  EXPECT_EQ(read_file(executable), "0.6.0 program");
}

TEST_F(UpdateSteps, AnInstallerWithoutPlatformsMayNameEitherOfTheBuildsKeys) {
  transport.answer(200, program);
  // Here url and signature stand at the top level of the manifest, so no platform key was chosen
  // and there is no single key for the comment to match.
  const auto offer_without_platforms = [](const std::string& signature) {
    return *read_check_reply(
        200,
        json{{"version", "0.6.1"}, {"url", "https://updates.test/f/app"}, {"signature", signature}}
            .dump(),
        *parse_semantic_version("0.6.0"), platform_keys(kLinuxTarget));
  };
  for (const char* key : {"linux-x86_64-bin", "linux-x86_64"}) {
    EXPECT_EQ(download_failure(
                  settings_with(release.public_key),
                  offer_without_platforms(release.sign(program, release_comment("0.6.1", key)))),
              "")
        << key;
  }
  // Accepting either key does not mean accepting any: a comment naming a Windows key is still
  // refused.
  EXPECT_NE(download_failure(settings_with(release.public_key),
                             offer_without_platforms(release.sign(
                                 program, release_comment("0.6.1", "windows-x86_64")))),
            "");
}

#ifndef _WIN32  // the release script is a Linux (bash) program
// The release script and the program read the comment's form from one file:
// what the script makes installs, and the same files relabelled do not.
TEST_F(UpdateSteps, TheReleaseScriptsOutputInstallsAndCannotBeRelabelled) {
  TempFolder work;
  write_file(work / "program", program);
  // A file made by write_file has no execute permission, so it is added here.
  std::filesystem::permissions(work / "program", std::filesystem::perms(0755));
  // The script signs with the fixture's own key pair, so what it makes can be verified with
  // release.public_key.
  const auto command = std::string("bash ") + RELEASE_SCRIPT + " --version 0.6.1 --secret-key " +
                       release.secret_key_file().string() + " --public-key " +
                       release.public_key_file().string() +
                       " --url-base https://updates.test/f --out " + (work / "out").string() +
                       " --binary " + (work / "program").string() + " >/dev/null 2>&1";
  // Stops the test on failure, because everything below reads the manifest that the script writes.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto manifest = json::parse(read_file(work / "out" / "brask-tallyhold-0.6.1.json"));
  transport.answer(200, program);

  const auto settings = settings_with(release.public_key);
  const auto offered = [&](const json& body) {
    return *read_check_reply(200, body.dump(), settings.running_version,
                             platform_keys(kLinuxTarget));
  };
  EXPECT_EQ(download_failure(settings, offered(manifest)), "");
  auto plain_only = manifest;
  // Without the installer-qualified entry the choice falls to linux-x86_64. That entry passes only
  // because its own signature names the plain key.
  plain_only["platforms"].erase("linux-x86_64-bin");
  EXPECT_EQ(download_failure(settings, offered(plain_only)), "");

  // Only the version text changes; the signature still names 0.6.1, so an old release cannot be
  // offered as a newer one.
  auto relabelled = manifest;
  relabelled["version"] = "9.9.9";
  EXPECT_EQ(download_failure(settings, offered(relabelled)),
            "the update's signature was made for \"BRASK-Tallyhold 0.6.1 linux-x86_64-bin\", not "
            "for the offered \"BRASK-Tallyhold 9.9.9 linux-x86_64-bin\"");
  // Both signatures come from the same key, but the one moved here names linux-x86_64 while the
  // offer is chosen under linux-x86_64-bin.
  auto swapped = manifest;
  swapped["platforms"]["linux-x86_64-bin"]["signature"] =
      manifest["platforms"]["linux-x86_64"]["signature"];
  EXPECT_NE(download_failure(settings, offered(swapped)), "");
}

// Given a Windows program, the script adds its NSIS installer under both
// Windows keys, each signature bound to its own key.
TEST_F(UpdateSteps, TheReleaseScriptsWindowsInstallerVerifiesUnderBothWindowsKeys) {
  TempFolder work;
  write_file(work / "program", program);
  std::filesystem::permissions(work / "program", std::filesystem::perms(0755));
  write_file(work / "brask-tallyhold.exe", "MZ a Windows program");
  const auto command = std::string("bash ") + RELEASE_SCRIPT + " --version 0.6.1 --secret-key " +
                       release.secret_key_file().string() + " --public-key " +
                       release.public_key_file().string() +
                       " --url-base https://updates.test/f --out " + (work / "out").string() +
                       " --binary " + (work / "program").string() + " --windows-binary " +
                       (work / "brask-tallyhold.exe").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto manifest = json::parse(read_file(work / "out" / "brask-tallyhold-0.6.1.json"));
  // Both Windows keys point to this one file; their entries differ in the signature, which names
  // the key.
  const std::string setup = "brask-tallyhold-0.6.1-windows-x86_64-setup.exe";
  EXPECT_EQ(manifest["platforms"]["windows-x86_64-nsis"]["url"], "https://updates.test/f/" + setup);
  EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["url"], "https://updates.test/f/" + setup);
  EXPECT_EQ(manifest["platforms"]["linux-x86_64-bin"]["url"],
            "https://updates.test/f/brask-tallyhold-0.6.1-linux-x86_64");
  transport.answer(200, read_file(work / "out" / setup));

  auto settings = settings_with(release.public_key);
  // The target in the settings and the keys given to read_check_reply must change together, since
  // settings_with sets up Linux.
  settings.target = kWindowsTarget;
  const auto offered = [&](const json& body) {
    return *read_check_reply(200, body.dump(), settings.running_version,
                             platform_keys(kWindowsTarget));
  };
  EXPECT_EQ(download_failure(settings, offered(manifest)), "");
  auto plain_only = manifest;
  plain_only["platforms"].erase("windows-x86_64-nsis");
  EXPECT_EQ(download_failure(settings, offered(plain_only)), "");
  // The same file under the wrong key's signature: the comment names windows-x86_64, the chosen
  // key is windows-x86_64-nsis.
  auto swapped = manifest;
  swapped["platforms"]["windows-x86_64-nsis"]["signature"] =
      manifest["platforms"]["windows-x86_64"]["signature"];
  EXPECT_NE(download_failure(settings, offered(swapped)), "");
}
#endif

TEST_F(UpdateSteps, TheManifestMayBeOneMebibyteAtMost) {
  const auto settings = settings_with(release.public_key);
  const std::string valid = R"({"version":"0.6.1","url":"https://u.test/a","signature":"c2ln"})";
  // Uses counting_getter so that transport.delivered tells how much was read before a refusal. An
  // empty string means the manifest was accepted.
  const auto failure = [&] {
    try {
      check_for_update(settings, transport.counting_getter());
      return std::string();
    } catch (const UpdateError& error) {
      return std::string(error.what());
    }
  };
  // Padded with spaces to exactly the limit: still read.
  transport.answer(200, valid + std::string((1u << 20) - valid.size(), ' '));
  EXPECT_EQ(failure(), "");

  transport.answer(200, valid + std::string(1u << 20, ' '));
  // The manifest is 63 bytes long, and 63 + 1048576 = 1048639. The announced length is enough to
  // refuse it, so no chunk is taken.
  EXPECT_EQ(failure(), "the update manifest is 1048639 bytes, more than the 1 MiB allowed");
  EXPECT_EQ(transport.delivered, 0u);

  // Unannounced, it is read up to the limit and no further.
  transport.content_length.reset();
  EXPECT_EQ(failure(), "the update manifest is larger than the 1 MiB allowed");
  // 256 chunks of 4096 bytes fill the limit exactly; the 257th, holding the last 63 bytes, goes
  // over it and is not counted.
  EXPECT_EQ(transport.delivered, (1u << 20) / 4096);
}

TEST_F(UpdateSteps, TheDownloadStopsAtTheLimitOrTheAnnouncedLength) {
  auto settings = settings_with(release.public_key);
  settings.download_limit = 64 * 1024;
  // The signature is a valid one for `program`, so the early checks pass and the download begins.
  // The bodies of x characters below would not verify, but each case must fail on its length
  // before that.
  const auto signature = release.sign(program);
  // Captures settings by reference, so the limit changed at the end of the test applies to the
  // last call.
  const auto failure = [&] {
    try {
      download_verified_installer(settings, offer_of(signature), transport.counting_getter(),
                                  report, executable);
      return std::string();
    } catch (const UpdateError& error) {
      return std::string(error.what());
    }
  };
  struct Case {
    const char* name;
    std::optional<std::uint64_t> announced;
    std::size_t body_size;
    std::string error;
    std::size_t chunks_read;
  };
  // With chunks of 4096 bytes, 16 fill the 65536 allowed and the 17th fails. Against 20000
  // announced, four chunks make 16384 and the fifth would reach 20480, so four are counted. A body
  // of 20000 bytes is five chunks, all taken, and the shortfall against 30000 shows only at the
  // end. An announced length over the limit is refused before any chunk.
  const Case cases[] = {
      {"a terabyte announced", std::uint64_t{1} << 40, 200000,
       "the update download is 1099511627776 bytes, more than the 64 KiB allowed", 0},
      {"one byte over the limit announced", 64 * 1024 + 1, 200000,
       "the update download is 65537 bytes, more than the 64 KiB allowed", 0},
      {"unannounced, past the limit", std::nullopt, 200000,
       "the update download is larger than the 64 KiB allowed", 16},
      {"more than announced", 20000, 40000,
       "the update download sent more than the 20000 bytes it announced", 4},
      {"less than announced", 30000, 20000,
       "the update download ended after 20000 of the 30000 bytes it announced", 5},
  };
  for (const auto& c : cases) {
    transport.answer(200, std::string(c.body_size, 'x'));
    // Replaces the true length that answer() has just set; the order of these two lines matters.
    transport.content_length = c.announced;
    EXPECT_EQ(failure(), c.error) << c.name;
    EXPECT_EQ(transport.delivered, c.chunks_read) << c.name;
    // A download broken off midway must not leave its partial file beside the program.
    EXPECT_EQ(names_in(app_folder.path()), std::vector<std::string>{"brask-tallyhold"}) << c.name;
  }
  EXPECT_EQ(read_file(executable), "0.6.0 program");

  // Up to the limit is fine.
  settings.download_limit = program.size();
  transport.answer(200, program);
  transport.content_length.reset();
  EXPECT_EQ(failure(), "");
}

}  // namespace
}  // namespace tallyhold::update
