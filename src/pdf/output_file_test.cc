#include "pdf/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace guideprint::pdf {
namespace {

/// Which of the output file's calls fails, with EIO (fallocate with ENOSPC, as on a full disk);
/// one at a time, set by each case.
enum class failing {
  none,
  write,
  fsync,
  close,
  ftruncate,
  fchown,
  rename,
  fallocate,
  fallocate_unsupported,  // fallocate fails with EOPNOTSUPP, as on a file system without it
  rename_after_swap,      // the target moved away, another file put there, then rename fails
  listxattr_unsupported,  // flistxattr fails with ENOTSUP, as on a file system without them
};
failing failing_call = failing::none;

/// Fails with EIO when `call` is the one to fail; otherwise returns `result`.
template <typename Result>
Result unless_failing(failing call, Result result) {
  if (failing_call != call) return result;
  errno = EIO;
  return static_cast<Result>(-1);
}

std::ptrdiff_t scripted_write(int descriptor, const char* data, std::size_t size) {
  return unless_failing(failing::write, ::write(descriptor, data, size));
}
int scripted_close(int descriptor) {
  const int closed = ::close(descriptor);  // the descriptor goes either way
  return unless_failing(failing::close, closed);
}
int scripted_fsync(int descriptor) {
  return failing_call == failing::fsync ? unless_failing(failing::fsync, 0) : ::fsync(descriptor);
}
int scripted_ftruncate(int descriptor, off_t size) {
  return failing_call == failing::ftruncate ? unless_failing(failing::ftruncate, 0)
                                            : ::ftruncate(descriptor, size);
}
int scripted_fchown(int descriptor, uid_t owner, gid_t group) {
  return failing_call == failing::fchown ? unless_failing(failing::fchown, 0)
                                         : ::fchown(descriptor, owner, group);
}
int scripted_rename(const char* from, const char* to) {
  if (failing_call == failing::rename_after_swap) {
    ::rename(to, (std::string(to) + ".moved").c_str());  // kept, so its inode stays taken
    std::ofstream(to, std::ios::binary) << "theirs";
    errno = EIO;
    return -1;
  }
  return failing_call == failing::rename ? unless_failing(failing::rename, 0) : ::rename(from, to);
}

int scripted_fallocate(int descriptor, int mode, off_t offset, off_t length) {
  if (failing_call == failing::fallocate_unsupported) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (failing_call != failing::fallocate) return ::fallocate(descriptor, mode, offset, length);
  errno = ENOSPC;
  return -1;
}

ssize_t scripted_flistxattr(int descriptor, char* names, size_t size) {
  if (failing_call != failing::listxattr_unsupported) return ::flistxattr(descriptor, names, size);
  errno = ENOTSUP;
  return -1;
}

const file_calls scripted = {{scripted_write, scripted_close},
                             scripted_fsync,
                             scripted_ftruncate,
                             scripted_fchown,
                             scripted_rename,
                             scripted_fallocate,
                             scripted_flistxattr};

/// A folder of its own for each test.
struct scratch_folder : test_support::scratch_folder {
  scratch_folder() : test_support::scratch_folder("guideprint-output") {}
};

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes "new" through an output_file at `path` as the program does. Returns 0, or the errno
/// value of the first failure.
int write_through(const std::string& path, output_way* way = nullptr) {
  output_file output(scripted);
  if (const int error = output.open(path)) return error;
  if (way != nullptr) *way = output.way();
  if (const int error = output.sink().reserve(3)) return error;
  if (const int error = output.sink().write("new", 3)) return error;
  return output.finish();
}

// A failing write, sync, close or rename leaves an existing file as it was and no temporary
// file, and a new file is not made; each failure is reported.
TEST(OutputFile, AFailureLeavesTheTargetAsItWas) {
  for (const failing call : {failing::write, failing::fsync, failing::close, failing::rename}) {
    scratch_folder folder;
    write_file(folder.file("old.pdf"), "old");
    failing_call = call;
    EXPECT_EQ(EIO, write_through(folder.file("old.pdf"))) << static_cast<int>(call);
    EXPECT_EQ(EIO, write_through(folder.file("new.pdf"))) << static_cast<int>(call);
    failing_call = failing::none;
    EXPECT_EQ("old", read_file(folder.file("old.pdf"))) << static_cast<int>(call);
    EXPECT_EQ(std::vector<std::string>{"old.pdf"}, folder.names()) << static_cast<int>(call);
  }
}

// A file the run made at the name is removed when the run fails, but not a file someone put
// there since: only the one it made.
TEST(OutputFile, RemovesOnlyTheFileItMade) {
  scratch_folder folder;
  failing_call = failing::rename_after_swap;
  EXPECT_EQ(EIO, write_through(folder.file("new.pdf")));
  failing_call = failing::none;
  EXPECT_EQ("theirs", read_file(folder.file("new.pdf")));
  EXPECT_EQ((std::vector<std::string>{"new.pdf", "new.pdf.moved"}), folder.names());
}

// A file with a second name is written in place, so that both names keep it: its old bytes
// stay whole where the room for the PDF cannot be reserved (a full disk, the file size limit),
// a PDF of just the limit is written, and a PDF shorter than the old file leaves none of them.
TEST(OutputFile, WritesAFileWithTwoNamesInPlace) {
  scratch_folder folder;
  write_file(folder.file("one.pdf"), "older and longer");
  ASSERT_EQ(0, ::link(folder.file("one.pdf").c_str(), folder.file("two.pdf").c_str()));
  failing_call = failing::fallocate;
  EXPECT_EQ(ENOSPC, write_through(folder.file("one.pdf")));
  failing_call = failing::none;
  EXPECT_EQ("older and longer", read_file(folder.file("two.pdf")));
  rlimit limit;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &limit));
  const rlimit small = {2, limit.rlim_max};
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const int error = write_through(folder.file("one.pdf"));
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(EFBIG, error);
  EXPECT_EQ("older and longer", read_file(folder.file("two.pdf")));
  const rlimit exact = {3, limit.rlim_max};  // just the PDF's size: it fits
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &exact));
  const int at_limit = write_through(folder.file("one.pdf"));
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(0, at_limit);
  EXPECT_EQ("new", read_file(folder.file("two.pdf")));
  write_file(folder.file("one.pdf"), "older and longer");
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through(folder.file("one.pdf"), &way));
  EXPECT_EQ(output_way::in_place, way);
  EXPECT_EQ("new", read_file(folder.file("two.pdf")));
  EXPECT_EQ((std::vector<std::string>{"one.pdf", "two.pdf"}), folder.names());
  failing_call = failing::ftruncate;
  write_file(folder.file("one.pdf"), "older and longer");
  EXPECT_EQ(EIO, write_through(folder.file("one.pdf"))) << "a file not cut is a failure";
  // Where blocks cannot be reserved, the free room is counted beyond the file's own blocks: a
  // PDF smaller than the old file always fits.
  failing_call = failing::fallocate_unsupported;
  write_file(folder.file("one.pdf"), std::string(64 * 1024, 'o'));
  EXPECT_EQ(0, write_through(folder.file("one.pdf")));
  EXPECT_EQ("new", read_file(folder.file("two.pdf")));
  failing_call = failing::none;
}

// A file system that keeps no extended attributes has none to lose: the file is still
// replaced whole, not written over in place.
TEST(OutputFile, ReplacesAFileWhereNoAttributesCanBeListed) {
  scratch_folder folder;
  write_file(folder.file("old.pdf"), "older and longer");
  failing_call = failing::listxattr_unsupported;
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through(folder.file("old.pdf"), &way));
  failing_call = failing::none;
  EXPECT_EQ(output_way::replacement, way);
  EXPECT_EQ("new", read_file(folder.file("old.pdf")));
  EXPECT_EQ((std::vector<std::string>{"old.pdf"}), folder.names());
}

/// The descriptors this process has open.
std::size_t open_descriptors() {
  std::size_t count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
  }
  return count;
}

// However the file is written and whatever fails, no descriptor stays open; a failing sync
// in place is a failure; a name of 250 characters, and an absolute symbolic link to the file,
// are written as the shell's > would write them.
TEST(OutputFile, LeavesNothingOpenAndTakesAnyName) {
  scratch_folder folder;
  write_file(folder.file("one.pdf"), "old");
  ASSERT_EQ(0, ::link(folder.file("one.pdf").c_str(), folder.file("two.pdf").c_str()));
  const std::size_t before = open_descriptors();
  for (const failing call : {failing::none, failing::write, failing::fsync, failing::close}) {
    failing_call = call;
    for (const char* name : {"one.pdf", "new.pdf"}) {  // in place, and a new file
      const int error = write_through(folder.file(name));
      EXPECT_EQ(call == failing::none ? 0 : EIO, error) << name << " " << static_cast<int>(call);
      EXPECT_EQ(before, open_descriptors()) << name << " " << static_cast<int>(call);
    }
  }
  failing_call = failing::none;
  const std::string long_name = std::string(246, 'n') + ".pdf";
  EXPECT_EQ(0, write_through(folder.file(long_name)));
  EXPECT_EQ("new", read_file(folder.file(long_name)));
  ASSERT_EQ(0, ::symlink(folder.file(long_name).c_str(), folder.file("absolute.pdf").c_str()));
  write_file(folder.file(long_name), "old");
  EXPECT_EQ(0, write_through(folder.file("absolute.pdf")));
  struct stat link;
  ASSERT_EQ(0, ::lstat(folder.file("absolute.pdf").c_str(), &link));
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "still a link";
  EXPECT_EQ("new", read_file(folder.file(long_name)));
}

/// The POSIX access ACL of a file in the kernel's form: its owner, user `user` and its group
/// may read and write, the mask allows reading only, others nothing.
std::string access_acl(unsigned user) {
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &permissions, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  constexpr std::uint32_t version = 2, none = 0xFFFFFFFF;
  std::string acl(4, '\0');
  std::memcpy(acl.data(), &version, 4);
  return acl + entry(0x01, 6, none) + entry(0x02, 6, user) + entry(0x04, 6, none) +
         entry(0x10, 4, none) + entry(0x20, 0, none);
}

// A file replaced keeps its extended attributes and its ACL, whose mask its group bits show,
// and gets none that it did not have.
TEST(OutputFile, ReplacesAFileKeepingItsAttributes) {
  scratch_folder folder;
  const std::string old = folder.file("old.pdf");
  write_file(old, "old");
  if (::setxattr(old.c_str(), "user.origin", "disk 5", 6, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes: " << std::strerror(errno);
  }
  const std::string acl = access_acl(65534);
  const bool with_acl =
      ::setxattr(old.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  struct stat before;
  ASSERT_EQ(0, ::stat(old.c_str(), &before));
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through(old, &way));
  EXPECT_EQ(output_way::replacement, way);
  EXPECT_EQ("new", read_file(old));
  char value[64] = {};
  EXPECT_EQ(6, ::getxattr(old.c_str(), "user.origin", value, sizeof value));
  EXPECT_EQ("disk 5", std::string(value, 6));
  struct stat after;
  ASSERT_EQ(0, ::stat(old.c_str(), &after));
  EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777);
  if (with_acl) {
    std::string kept(acl.size() + 16, '\0');
    const ssize_t size =
        ::getxattr(old.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GT(size, 0);
    EXPECT_EQ(acl, kept.substr(0, static_cast<std::size_t>(size)));
    EXPECT_EQ(040u, after.st_mode & 070) << "the group bits are the mask: read only";
  }
  // The new file had no attribute the old one lacked.
  ASSERT_EQ(0, ::removexattr(old.c_str(), "user.origin"));
  EXPECT_EQ(0, write_through(old));
  EXPECT_LT(::getxattr(old.c_str(), "user.origin", value, sizeof value), 0);
  // Nor the ACL a new file takes from its folder's default, where the old file has none.
  if (with_acl) {
    ASSERT_EQ(0, ::removexattr(old.c_str(), "system.posix_acl_access"));
    ASSERT_EQ(
        0, ::setxattr(folder.path.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0));
    EXPECT_EQ(0, write_through(old, &way));
    EXPECT_EQ(output_way::replacement, way);
    EXPECT_LT(::getxattr(old.c_str(), "system.posix_acl_access", value, sizeof value), 0)
        << "an ACL the old file did not have";
  }
}

// A name that is not a regular file is opened and written as the shell's > would: a name
// ending in "/" fails as it does, a descriptor's name such as /dev/fd/N is written directly.
TEST(OutputFile, OpensWhatIsNoRegularFileAsTheShellWould) {
  scratch_folder folder;
  write_file(folder.file("file.pdf"), "old");
  EXPECT_EQ(EISDIR, write_through(folder.file("new.pdf/")));
  EXPECT_EQ(EISDIR, write_through(folder.path + "/"));
  EXPECT_EQ(EISDIR, write_through(folder.file("file.pdf/")));  // as bash says it
  EXPECT_EQ(EISDIR, write_through(folder.path));
  int pipe_ends[2];
  ASSERT_EQ(0, ::pipe(pipe_ends));
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through("/dev/fd/" + std::to_string(pipe_ends[1]), &way));
  EXPECT_EQ(output_way::direct, way);
  char received[8] = {};
  EXPECT_EQ(3, ::read(pipe_ends[0], received, sizeof received));
  EXPECT_EQ("new", std::string(received, 3));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_EQ((std::vector<std::string>{"file.pdf"}), folder.names());
  // A file deleted but open, named by its descriptor, is written where it is, as > writes it.
  const int deleted = ::open(folder.file("deleted.pdf").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(deleted, 0);
  ASSERT_EQ(0, ::unlink(folder.file("deleted.pdf").c_str()));
  EXPECT_EQ(0, write_through("/dev/fd/" + std::to_string(deleted), &way));
  EXPECT_EQ(output_way::in_place, way);
  EXPECT_EQ(3, ::pread(deleted, received, sizeof received, 0));
  EXPECT_EQ("new", std::string(received, 3));
  ::close(deleted);
  EXPECT_EQ((std::vector<std::string>{"file.pdf"}), folder.names()) << "no file made beside it";
}

// A file replaced keeps all twelve bits of its mode; a new file gets 0666 less the umask.
TEST(OutputFile, ReplacesAFileKeepingItsMode) {
  scratch_folder folder;
  write_file(folder.file("old.pdf"), "old");
  ::chmod(folder.file("old.pdf").c_str(), 03751);
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through(folder.file("old.pdf"), &way));
  EXPECT_EQ(output_way::replacement, way);
  struct stat status;
  ASSERT_EQ(0, ::stat(folder.file("old.pdf").c_str(), &status));
  EXPECT_EQ(03751u, status.st_mode & 07777);
  EXPECT_EQ("new", read_file(folder.file("old.pdf")));

  const struct { mode_t umask, mode; } new_files[] = {{027, 0640}, {002, 0664}, {0, 0666}};
  for (const auto& c : new_files) {
    const std::string fresh = folder.file("fresh" + std::to_string(c.umask) + ".pdf");
    const mode_t mask = ::umask(c.umask);
    EXPECT_EQ(0, write_through(fresh));
    ::umask(mask);
    ASSERT_EQ(0, ::stat(fresh.c_str(), &status));
    EXPECT_EQ(c.mode, status.st_mode & 07777) << std::oct << c.umask;
  }
}

// Where the owner cannot be kept, the file is written in place: its owner stays. Only root can
// make a file of another owner to try it on.
TEST(OutputFile, WritesInPlaceWhereTheOwnerCannotBeKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  scratch_folder folder;
  write_file(folder.file("theirs.pdf"), "old");
  ASSERT_EQ(0, ::chown(folder.file("theirs.pdf").c_str(), 65534, 65534));
  failing_call = failing::fchown;
  output_way way = output_way::standard_output;
  EXPECT_EQ(0, write_through(folder.file("theirs.pdf"), &way));
  failing_call = failing::none;
  EXPECT_EQ(output_way::in_place, way);
  struct stat status;
  ASSERT_EQ(0, ::stat(folder.file("theirs.pdf").c_str(), &status));
  EXPECT_EQ(65534u, status.st_uid);
  EXPECT_EQ("new", read_file(folder.file("theirs.pdf")));
  EXPECT_EQ(std::vector<std::string>{"theirs.pdf"}, folder.names());
}

// The guide itself, under any name, is told from every other file.
TEST(NamesSameFile, TellsTheGuideThroughAnyName) {
  scratch_folder folder;
  write_file(folder.file("guide"), "@node a\n");
  write_file(folder.file("other"), "@node a\n");
  ::symlink("guide", folder.file("soft").c_str());
  ::link(folder.file("guide").c_str(), folder.file("hard").c_str());
  struct stat guide;
  ASSERT_EQ(0, ::stat(folder.file("guide").c_str(), &guide));
  EXPECT_TRUE(names_same_file(folder.file("guide"), guide));
  EXPECT_TRUE(names_same_file(folder.file("soft"), guide));
  EXPECT_TRUE(names_same_file(folder.file("hard"), guide));
  EXPECT_TRUE(names_same_file(folder.path + "/./guide", guide));
  EXPECT_FALSE(names_same_file(folder.file("other"), guide));
  EXPECT_FALSE(names_same_file(folder.file("missing"), guide));
  struct stat device;
  ASSERT_EQ(0, ::stat("/dev/null", &device));
  EXPECT_FALSE(names_same_file("/dev/null", device)) << "a device is read and written at once";
}

}  // namespace
}  // namespace guideprint::pdf
