#include "cli/output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

absl::Status WriteFile(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return absl::UnavailableError("open " + path + ": " + std::strerror(errno));
  absl::Status written = WriteWhole(text, fd, path);
  if (::close(fd) != 0 && written.ok()) {
    written = absl::UnavailableError("close " + path + ": " + std::strerror(errno));
  }
  return written;
}

}  // namespace cli
