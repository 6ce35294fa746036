/*
 * Checks how the store and the service behave when SQLite meets a full disk. A VFS shim takes over
 * as SQLite's default, passes file calls on to the real one and, while a flag is set, answers
 * writes with SQLITE_FULL. Each test creates the shim before it opens a database, since only
 * connections opened while it is the default go through it. It then sets the flag, looks at the
 * error from the store, the log or the readiness answer, clears the flag and checks that the same
 * store or service works again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "ops/readiness.hpp"
#include "service_harness.hpp"
#include "store/sqlite/sqlite_store.hpp"

// SQLite files on a disk that fills up.
namespace tallyhold::testing {
namespace {

namespace fs = std::filesystem;

// The default file system with a switch that makes every write fail as on a
// full disk. While it lives it is the default for new connections.
class FillableDisk {
 public:
  // The default is looked up before this object registers itself; otherwise the shim would find
  // and call itself. The copy keeps the real methods for everything but opening files.
  FillableDisk() : real_(sqlite3_vfs_find(nullptr)), vfs_(*real_) {
    vfs_.zName = "tallyhold-fillable-disk";
    // SQLite allocates szOsFile bytes per file before it calls xOpen, so the size covers our
    // header and the real file placed behind it.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.pNext = nullptr;
    vfs_.xOpen = open;
    // The 1 makes it the default, used by connections that name no VFS.
    sqlite3_vfs_register(&vfs_, 1);
  }
  FillableDisk(const FillableDisk&) = delete;
  FillableDisk& operator=(const FillableDisk&) = delete;
  // Connections must be closed by now, as their files point at this object; the tests declare it
  // first so that it is destroyed last.
  ~FillableDisk() { sqlite3_vfs_unregister(&vfs_); }

  void set_full(bool full) { full_ = full; }

 private:
  // Our file, with the real one right behind it.
  struct File {
    // Must stay the first member: SQLite's sqlite3_file pointer is cast to File.
    sqlite3_file base;
    FillableDisk* disk;
  };
  static sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1);
  }
  static const sqlite3_io_methods* methods(sqlite3_file* file) { return real(file)->pMethods; }
  static bool full(sqlite3_file* file) { return reinterpret_cast<File*>(file)->disk->full_; }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* disk = static_cast<FillableDisk*>(vfs->pAppData);
    auto* ours = reinterpret_cast<File*>(file);
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so ours is
    // set only if the real open set its own.
    ours->base.pMethods = nullptr;
    ours->disk = disk;
    int rc = disk->real_->xOpen(disk->real_, name, real(file), flags, out_flags);
    if (real(file)->pMethods) ours->base.pMethods = &kMethods;
    return rc;
  }

  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return methods(f)->xClose(real(f)); },
      [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return methods(f)->xRead(real(f), data, amount, offset);
      },
      [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        // Only writes look at the switch; reads, locks and syncs still work. Refusing before the
        // real call leaves the file as it was.
        if (full(f)) return SQLITE_FULL;
        return methods(f)->xWrite(real(f), data, amount, offset);
      },
      [](sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); },
      [](sqlite3_file* f, int flags) { return methods(f)->xSync(real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); },
      [](sqlite3_file* f, int lock) { return methods(f)->xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return methods(f)->xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(real(f), op, arg); },
      [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return methods(f)->xShmMap(real(f), page, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return methods(f)->xShmLock(real(f), offset, n, flags);
      },
      [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int remove) { return methods(f)->xShmUnmap(real(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return methods(f)->xFetch(real(f), offset, amount, out);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return methods(f)->xUnfetch(real(f), offset, page);
      },
  };

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  // Atomic because the test thread sets it while the service's threads may be writing.
  std::atomic<bool> full_{false};
};

// Declared ahead of the store in a test, so the store closes its files before the folder is
// removed.
struct TempFolder {
  fs::path path =
      fs::temp_directory_path() / ("tallyhold-full-" + std::to_string(std::random_device{}()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// A write that fails on a full disk reports the full disk, not the failure
// of the rollback after it; the store then carries on once there is room.
TEST(SqliteFaults, AFullDiskIsReportedAsSuch) {
  FillableDisk disk;
  TempFolder folder;
  sqlite::SqliteStore store((folder.path / "full.sqlite").string());
  auto add_user = [&](const std::string& email) {
    store.transaction([&](Repository& repo) { repo.create_user(email, std::nullopt); });
  };
  add_user("before@example.org");

  disk.set_full(true);
  try {
    add_user("lost@example.org");
    ADD_FAILURE() << "a write on a full disk went through";
  } catch (const std::exception& error) {
    std::string what = error.what();
    EXPECT_NE(what.find("database or disk is full"), std::string::npos) << what;
    // SQLite may already have rolled back by itself on a full disk; an explicit ROLLBACK then
    // fails too, and its message must not replace the first.
    EXPECT_EQ(what.find("rollback"), std::string::npos) << what;
  }

  disk.set_full(false);
  add_user("after@example.org");
  store.read([&](Repository& repo) {
    EXPECT_TRUE(repo.find_user_by_email("before@example.org"));
    EXPECT_FALSE(repo.find_user_by_email("lost@example.org"));
    EXPECT_TRUE(repo.find_user_by_email("after@example.org"));
  });
}

// What the operator reads in the log when a request meets a full disk.
TEST(SqliteFaults, TheLogNamesTheFullDisk) {
  FillableDisk disk;
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::ostringstream captured;
  // The service runs inside this process, so its log lines arrive in this buffer. No assertion
  // stands before the buffer is restored: an early return would leave std::clog pointing at a
  // destroyed stream.
  auto* previous = std::clog.rdbuf(captured.rdbuf());
  disk.set_full(true);
  auto refused = service.post("/api/v1/orgs", token, {{"name", "Full"}});
  disk.set_full(false);
  std::clog.rdbuf(previous);
  EXPECT_EQ(refused.status, 500);
  std::string log = captured.str();
  EXPECT_NE(log.find("error: POST /api/v1/orgs: "), std::string::npos) << log;
  EXPECT_NE(log.find("database or disk is full"), std::string::npos) << log;
  EXPECT_EQ(log.find("rollback"), std::string::npos) << log;
  EXPECT_EQ(service.post("/api/v1/orgs", token, {{"name", "Room"}}).status, 201);
}

// A full disk takes the process out of a balancer's rotation, with the
// database's message in the log once, and back in when there is room.
TEST(SqliteFaults, AFullDiskIsNotReady) {
  FillableDisk disk;
  ServiceHarness service;
  ASSERT_EQ(service.get("/readyz").status, 200);
  std::ostringstream captured;
  auto* previous = std::clog.rdbuf(captured.rdbuf());
  disk.set_full(true);
  // Outlasts kInterval so that the next answer comes from a new check, not from the one made while
  // there was room.
  std::this_thread::sleep_for(ReadinessCheck::kInterval + std::chrono::milliseconds(100));
  auto full = service.get("/readyz");
  auto again = service.get("/readyz");
  auto alive = service.get("/healthz");
  disk.set_full(false);
  std::clog.rdbuf(previous);
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(full.raw, "not ready: the disk is full\n");
  EXPECT_EQ(again.status, 503);
  EXPECT_EQ(alive.status, 200);
  const std::string log = captured.str();
  const std::string line = "error: not ready: ";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // The first and the last match are the same place, so two refused probes gave one log line.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once:\n" << log;
  const std::string logged = log.substr(log.find(line), log.find('\n', log.find(line)));
  EXPECT_NE(logged.find("database or disk is full"), std::string::npos) << logged;
  std::this_thread::sleep_for(ReadinessCheck::kInterval + std::chrono::milliseconds(100));
  EXPECT_EQ(service.get("/readyz").status, 200);
}

}  // namespace
}  // namespace tallyhold::testing
