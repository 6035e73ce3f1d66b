#include "cli/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/write.h"

namespace cli {

namespace {

// Holds back the stopping signals for the calling thread while it lives.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
    pthread_sigmask(SIG_BLOCK, &stop, &before_);
  }
  ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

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

// The file a path names once symbolic links are followed (the path itself when it names
// nothing yet), so that a link is kept and the file it points to replaced.
std::string LinkTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

}  // namespace

absl::Status WriteFile(const std::string& path, std::string_view text) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return WriteInPlace(path, text);
  }
  const std::string target = LinkTarget(path);
  std::string temporary = target + ".tmpXXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return SystemError("open " + path);
  // mkostemp makes the file for its owner alone; the model is as readable as any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  absl::Status written =
      ::fchmod(fd, 0666 & ~mask) == 0 ? absl::OkStatus() : SystemError("chmod " + temporary);
  {
    // Past a file size limit a write fails with EFBIG instead of ending the program, which
    // would leave the temporary file behind.
    FileSizeSignalIgnored ignored;
    if (written.ok()) written = WriteWhole(text, fd, path);
  }
  if (written.ok() && ::fsync(fd) != 0) written = SystemError("sync " + path);
  if (::close(fd) != 0 && written.ok()) written = SystemError("close " + path);
  if (written.ok() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = SystemError("rename " + temporary + " to " + path);
  }
  if (!written.ok()) ::unlink(temporary.c_str());
  return written;
}

absl::Status CheckWritable(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0 || ::access(directory.c_str(), W_OK | X_OK) != 0) {
    return SystemError("cannot write " + path + ": " + directory);
  }
  if (!S_ISDIR(status.st_mode)) {
    return absl::UnavailableError("cannot write " + path + ": " + directory + ": Not a directory");
  }
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return absl::UnavailableError("cannot write " + path + ": Is a directory");
  }
  return absl::OkStatus();
}

}  // namespace cli
