#include "app/open_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tallyhold {
namespace {

// Restores the process's open-file limits when the test ends.
struct SavedLimit {
  rlimit saved{};
  SavedLimit() { getrlimit(RLIMIT_NOFILE, &saved); }
  ~SavedLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

TEST(OpenFiles, TheSoftLimitIsRaisedToTheHardLimit) {
  SavedLimit saved;
  rlimit lowered = saved.saved;
  lowered.rlim_cur = std::min<rlim_t>(256, lowered.rlim_max / 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::size_t raised = raise_open_file_limit();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, saved.saved.rlim_max);
  EXPECT_EQ(now.rlim_max, saved.saved.rlim_max);
  if (now.rlim_cur != RLIM_INFINITY) EXPECT_EQ(raised, static_cast<std::size_t>(now.rlim_cur));
  // Already at the hard limit: nothing changes.
  EXPECT_EQ(raise_open_file_limit(), raised);
}

}  // namespace
}  // namespace tallyhold
