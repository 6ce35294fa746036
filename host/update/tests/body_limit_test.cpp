/*
 * Drives the body limit through its start, count and finish calls for a table of announced lengths
 * and chunk sizes, and compares both the error text and how many chunks were accepted before it. A
 * second test pins how sizes are worded in those messages.
 */
#include "update/body_limit.h"

#include <gtest/gtest.h>

#include <vector>

#include "update/update_error.h"

namespace tallyhold::update {
namespace {

struct Outcome {
  std::string error;           // empty when the body was taken whole
  std::size_t chunks_counted;  // before the failure
};

// Plays one whole body through a fresh limit. A failure in any of the three calls ends the run and
// becomes the outcome's error text.
Outcome run(std::uint64_t limit, std::optional<std::uint64_t> announced,
            const std::vector<std::size_t>& chunks) {
  BodyLimit body(limit, "the body");
  std::size_t counted = 0;
  try {
    body.start({200, announced});
    for (const auto chunk : chunks) {
      body.count(chunk);
      // Reached once count() has returned, so the chunk that is refused is not included.
      ++counted;
    }
    body.finish();
    return {"", counted};
  } catch (const UpdateError& failure) {
    return {failure.what(), counted};
  }
}

TEST(BodyLimit, StopsAtTheLimitAndAtTheAnnouncedLength) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::optional<std::uint64_t> announced;
    std::vector<std::size_t> chunks;
    Outcome expected;
  };
  // The chunk count shows where a body was stopped. Unannounced with limit 100, 60 and 40 reach
  // exactly 100 and pass, the next byte makes 101 and fails, so 2 were counted and the 1000 is not
  // tried. With 50 announced, the second 30 makes 60 and fails after 1. A count of 0 with an error
  // means start() refused the announced length; a short body fails in finish(), after its chunks
  // were counted.
  const Case cases[] = {
      {"announced and sent, under the limit", 100, 60, {30, 30}, {"", 2}},
      {"announced and sent, exactly the limit", 100, 100, {50, 50}, {"", 2}},
      {"unannounced, exactly the limit", 100, std::nullopt, {50, 50}, {"", 2}},
      {"an empty body", 100, 0, {}, {"", 0}},
      {"announced over the limit",
       100,
       101,
       {1},
       {"the body is 101 bytes, more than the 100 bytes allowed", 0}},
      {"a terabyte announced",
       std::uint64_t{512} << 20,
       std::uint64_t{1} << 40,
       {},
       {"the body is 1099511627776 bytes, more than the 512 MiB allowed", 0}},
      {"unannounced, past the limit",
       100,
       std::nullopt,
       {60, 40, 1, 1000},
       {"the body is larger than the 100 bytes allowed", 2}},
      {"past the announced length",
       100,
       50,
       {30, 30, 30},
       {"the body sent more than the 50 bytes it announced", 1}},
      {"short of the announced length",
       100,
       50,
       {30},
       {"the body ended after 30 of the 50 bytes it announced", 1}},
  };
  for (const auto& c : cases) {
    const auto got = run(c.limit, c.announced, c.chunks);
    EXPECT_EQ(got.error, c.expected.error) << c.name;
    EXPECT_EQ(got.chunks_counted, c.expected.chunks_counted) << c.name;
  }
}

TEST(BodyLimit, NamesSizesInTheirLargestWholeUnit) {
  EXPECT_EQ(size_text(std::uint64_t{512} << 20), "512 MiB");
  EXPECT_EQ(size_text(std::uint64_t{1} << 20), "1 MiB");
  // 65536 is a whole number of KiB but not of MiB; 1000 below is not a multiple of 1024 and stays
  // in bytes.
  EXPECT_EQ(size_text(64 * 1024), "64 KiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
  EXPECT_EQ(size_text(1), "1 byte");
  EXPECT_EQ(size_text(0), "0 bytes");
}

}  // namespace
}  // namespace tallyhold::update
