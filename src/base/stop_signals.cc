/*
 * Blocks three signals in the calling thread's mask, then restores the saved mask.
 */
#include "base/stop_signals.h"

#include <pthread.h>

#include <initializer_list>

namespace base {

namespace {

sigset_t StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
  return stop;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, &before_);
}

// Restoring instead of unblocking keeps signals blocked that already were, as under an outer
// holder.
StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace base
