#include "pdf/memory_room.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace guideprint::pdf {
namespace {

// Room is what the address space still holds: a little is there, more than the limit set on it
// is not, and asking takes none of it.
TEST(RoomFor, TellsWhatTheAddressSpaceStillHolds) {
  EXPECT_TRUE(room_for(std::size_t{1} << 20));
  EXPECT_FALSE(room_for(std::size_t{1} << 62));
  // A limit 256 MB above what the process holds now.
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages == 0) GTEST_SKIP() << "no /proc/self/statm";
  rlimit before;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_AS, &before));
  const rlim_t held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit tight = {held + (rlim_t{256} << 20), before.rlim_max};
  if (::setrlimit(RLIMIT_AS, &tight) != 0) GTEST_SKIP() << "cannot set a limit";
  const bool small = room_for(std::size_t{64} << 20);
  const bool past = room_for(std::size_t{512} << 20);
  const bool again = room_for(std::size_t{64} << 20);
  ::setrlimit(RLIMIT_AS, &before);
  EXPECT_TRUE(small);
  EXPECT_FALSE(past);
  EXPECT_TRUE(again) << "the room asked for is given back";
}

}  // namespace
}  // namespace guideprint::pdf
