// WriteFile: the path holds its old file or the whole new one, and what the user set up at
// the path (permission bits, a symbolic link, a read-only file) is kept.
#include "base/output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class WriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "outputXXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  std::string dir_;
};

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

// A 0600 model used to become 0644: the old file's bits are kept; a new file gets the umask's.
TEST_F(WriteFileTest, PermissionBitsAreKept) {
  const std::string kept = Path("kept.json");
  std::ofstream(kept) << "old";
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFile(kept, "new").ok());
  EXPECT_EQ(Read(kept), "new");
  EXPECT_EQ(ModeOf(kept), 0600u);

  const mode_t before = ::umask(027);
  const absl::Status made = WriteFile(Path("made.json"), "new");
  ::umask(before);
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_EQ(ModeOf(Path("made.json")), 0640u);
}

// A symbolic link is followed and the file it points to made or replaced, a dangling one
// included (it used to become a regular file), through a chain of links.
TEST_F(WriteFileTest, SymbolicLinksAreKept) {
  fs::create_directory(Path("models"));
  fs::create_symlink("models/real.json", Path("dangling.json"));
  fs::create_symlink("dangling.json", Path("chain.json"));
  for (const std::string& link : {Path("dangling.json"), Path("chain.json")}) {
    ASSERT_TRUE(CheckWritable(link).ok()) << link;
    const absl::Status written = WriteFile(link, "via " + link);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(Path("models/real.json")), "via " + link);
  }
  EXPECT_THAT(Files(), UnorderedElementsAre("models", "dangling.json", "chain.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("models")), fs::directory_iterator()), 1);

  fs::create_symlink("loop.json", Path("loop.json"));
  EXPECT_EQ(WriteFile(Path("loop.json"), "x").message(),
            "cannot write " + Path("loop.json") + ": Too many levels of symbolic links");
  EXPECT_FALSE(fs::exists(Path("models/gone/real.json")));
  fs::create_symlink("models/gone/real.json", Path("nowhere.json"));
  EXPECT_EQ(CheckWritable(Path("nowhere.json")).message(),
            "cannot write " + Path("nowhere.json") + ": " + dir_ +
                "/models/gone: No such file or directory");
}

// Replacing the file rather than writing through it splits a hard link: the other name keeps
// the old content, and the path never holds half a file.
TEST_F(WriteFileTest, AHardLinkIsSplit) {
  std::ofstream(Path("a.json")) << "old";
  fs::create_hard_link(Path("a.json"), Path("b.json"));
  ASSERT_TRUE(WriteFile(Path("a.json"), "new").ok());
  EXPECT_EQ(Read(Path("a.json")), "new");
  EXPECT_EQ(Read(Path("b.json")), "old");
}

// The new file beside a long name takes a shorter one: a 250-byte name failed for its
// temporary file only once the work was done. A name too long for any file is refused
// before.
TEST_F(WriteFileTest, LongNamesAreWrittenOrRefusedBeforehand) {
  const std::string longest = Path(std::string(255, 'm'));
  ASSERT_TRUE(CheckWritable(longest).ok());
  const absl::Status written = WriteFile(longest, "new");
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(Read(longest), "new");
  EXPECT_THAT(Files(), ElementsAre(std::string(255, 'm')));

  const std::string too_long = Path(std::string(256, 'm'));
  EXPECT_EQ(CheckWritable(too_long).message(), "cannot write " + too_long + ": File name too long");
  EXPECT_EQ(WriteFile(too_long, "new").message(),
            "cannot write " + too_long + ": File name too long");
}

// What WriteFile says about the file at path when run by a user other than root, who may
// write every file: root's test runs it in a child process as nobody.
std::string RefusalAsUser(const std::string& dir, const std::string& path) {
  if (::geteuid() != 0) return std::string(WriteFile(path, "new").message());
  constexpr uid_t kNobody = 65534;
  EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const std::string message(WriteFile(path, "new").message());
    const bool sent =
        ::write(out[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(out[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return message;
}

// A read-only file was replaced; it is refused as cp refuses it, and left as it was.
TEST_F(WriteFileTest, AReadOnlyFileIsRefused) {
  const std::string path = Path("read-only.json");
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(RefusalAsUser(dir_, path), "cannot write " + path + ": Permission denied");
  EXPECT_EQ(Read(path), "old");
  EXPECT_THAT(Files(), ElementsAre("read-only.json"));
}

// A stop signal that comes while the new file is being written waits until it has replaced
// the old one: the signal still ends the process, but no temporary file is left (one was,
// every time, when the signal came during the write or the flush to disk, or went to one of
// the thread pool's workers, which ended the process there). The child starts the pool's
// workers first, as a learning does before its model is saved. Its write is long enough
// that the test sees its temporary file and signals it then; a child done before that is
// tried again with more to write.
TEST_F(WriteFileTest, AStopSignalDuringTheWriteLeavesNoTemporaryFile) {
  const std::string path = Path("m.json");
  bool signalled = false;
  for (size_t size = size_t{64} << 20; !signalled && size <= (size_t{256} << 20); size *= 2) {
    std::ofstream(path) << "old";
    const std::string text(size, 'x');
    const pid_t child = ::fork();
    if (child == 0) {
      ParallelFor(64, 4, [](int) {});
      ::_exit(WriteFile(path, text).ok() ? 0 : 1);
    }
    int status = 0;
    for (;;) {
      if (::waitpid(child, &status, WNOHANG) == child) break;
      const std::vector<std::string> files = Files();
      if (files.size() > 1) {
        ::kill(child, SIGTERM);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        signalled = true;
        break;
      }
    }
    if (!signalled) continue;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_THAT(Files(), ElementsAre("m.json"));
    EXPECT_EQ(fs::file_size(path), size) << "the whole new file";
  }
  EXPECT_TRUE(signalled) << "every child was done before its temporary file was seen";
}

}  // namespace
}  // namespace base
