// The signals that usually stop a run: SIGINT, SIGTERM and SIGHUP. Output that must be whole
// or absent holds them back while it is made, so that they end the program before it starts
// or after it is done. A signal sent to the process goes to any thread that does not block
// it, so the worker threads of parallel.h start with them blocked, for good, and the thread
// that writes holds them only while it writes.
#pragma once

#include <signal.h>

namespace base {

// Holds back the stop signals for the calling thread while it lives; one that comes
// meanwhile waits, and acts once they are let through again.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace base
