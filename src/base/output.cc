#include "base/output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "absl/status/statusor.h"
#include "base/stop_signals.h"
#include "base/write.h"

namespace base {

namespace {

// The links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// What the name of the new file adds to the name of the file it replaces.
constexpr std::string_view kTemporarySuffix = ".tmpXXXXXX";

// Ignores SIGXFSZ while it lives.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &before_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction before_;
};

// What failed and errno's text.
absl::Status SystemError(const std::string& what) {
  return absl::UnavailableError(what + ": " + std::strerror(errno));
}

}  // namespace

absl::Status WriteWhole(std::string_view text, int fd, std::string_view what) {
  StopSignalsHeld held;
  iovec whole{const_cast<char*>(text.data()), text.size()};
  if (const int error = base::WriteAll(fd, {&whole, 1}); error != 0) {
    return absl::UnavailableError("error writing " + std::string(what) + ": " +
                                  std::strerror(error));
  }
  return absl::OkStatus();
}

namespace {

// Writes over what the path names: a device or a pipe, which has no content to keep.
absl::Status WriteInPlace(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return SystemError("open " + path);
  absl::Status written = WriteWhole(text, fd, path);
  if (::close(fd) != 0 && written.ok()) written = SystemError("close " + path);
  return written;
}

size_t NameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string DirectoryOf(const std::string& path) {
  const size_t start = NameStart(path);
  return start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
}

// The longest file name the directory takes.
size_t NameMax(const std::string& directory) {
  const long max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

// The file a path names once symbolic links are followed, a link to nothing included (the
// path itself when it names nothing yet), so that a link is kept and the file it points to
// made or replaced.
absl::StatusOr<std::string> LinkTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat status;
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return SystemError("cannot write " + path);
    link.resize(n);
    target = link.starts_with('/') ? link : DirectoryOf(target) + "/" + link;
  }
  errno = ELOOP;
  return SystemError("cannot write " + path);
}

// CheckWritable once the links of path are followed to target.
absl::Status CheckTarget(const std::string& path, const std::string& target) {
  const auto refused = [&](const std::string& why) {
    return absl::UnavailableError("cannot write " + path + ": " + why);
  };
  const std::string directory = DirectoryOf(target);
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0 || ::access(directory.c_str(), W_OK | X_OK) != 0) {
    return refused(directory + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) return refused(directory + ": Not a directory");
  if (target.size() - NameStart(target) > NameMax(directory)) {
    return refused(std::strerror(ENAMETOOLONG));
  }
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return refused("Is a directory");
    if (::access(target.c_str(), W_OK) != 0) return refused(std::strerror(errno));
  }
  return absl::OkStatus();
}

// The pattern of the new file's name for mkostemp: the target's name and a suffix, the
// name cut short when both would not fit in a file name.
std::string TemporaryPattern(const std::string& target) {
  const size_t start = NameStart(target);
  const size_t max = NameMax(DirectoryOf(target));
  const size_t kept = max > kTemporarySuffix.size() ? max - kTemporarySuffix.size() : 0;
  return target.substr(0, start + std::min(target.size() - start, kept)) +
         std::string(kTemporarySuffix);
}

// The permission bits of a new file: those the umask leaves.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

absl::Status WriteFile(const std::string& path, std::string_view text) {
  absl::StatusOr<std::string> target = LinkTarget(path);
  if (!target.ok()) return target.status();
  struct stat status;
  const bool exists = ::stat(target->c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) return WriteInPlace(*target, text);
  if (absl::Status writable = CheckTarget(path, *target); !writable.ok()) return writable;
  const mode_t mode = exists ? status.st_mode & 0777 : NewFileMode();
  // From the making of the new file to its rename or removal, so that no stop signal can
  // leave it behind.
  StopSignalsHeld held;
  std::string temporary = TemporaryPattern(*target);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return SystemError("open " + path);
  // mkostemp makes the file for its owner alone.
  absl::Status written =
      ::fchmod(fd, mode) == 0 ? absl::OkStatus() : SystemError("chmod " + temporary);
  {
    // Past a file size limit a write fails with EFBIG instead of ending the program, which
    // would leave the temporary file behind.
    FileSizeSignalIgnored ignored;
    if (written.ok()) written = WriteWhole(text, fd, path);
  }
  if (written.ok() && ::fsync(fd) != 0) written = SystemError("sync " + path);
  if (::close(fd) != 0 && written.ok()) written = SystemError("close " + path);
  if (written.ok() && ::rename(temporary.c_str(), target->c_str()) != 0) {
    written = SystemError("rename " + temporary + " to " + path);
  }
  if (!written.ok()) ::unlink(temporary.c_str());
  return written;
}

absl::Status CheckWritable(const std::string& path) {
  absl::StatusOr<std::string> target = LinkTarget(path);
  if (!target.ok()) return target.status();
  return CheckTarget(path, *target);
}

}  // namespace base
