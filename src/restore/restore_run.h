// One restore (or verify-only) run on a worker thread: plan, then fetch several files at once.
#pragma once

#include <memory>

#include "restore/restore_events.h"
#include "restore/restore_request.h"

namespace vexmoor {

class StopEvent;

// Usage (a window): make the channel and the stop flag shared, start a thread that calls
// run(), and drain the channel on a timer. The run holds references to both until run()
// returns.
class RestoreRun {
  public:
    RestoreRun(RestoreRequest request, RestoreEventChannel& events, const StopEvent& stop);
    ~RestoreRun();
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;

    // Blocking, on the calling (worker) thread, which it may share with helper threads of its
    // own for the files in flight; all of them have ended when it returns. Never raises: every
    // outcome becomes an event, and the last event is exactly one RestoreDoneEvent or one
    // ErrorEvent. A failed file is an "ERROR {remote path}: {error}" line and the run goes on;
    // a refused sign-in, an unreadable plan (a selected folder missing, a bad answer) or a stop
    // end the run with ErrorEvent. A stop is seen between files, between blocks of a file and in
    // retry waits. Nothing is ever written outside the target, and nothing half-written sits
    // under a final name: a file is fetched to ".{name}.{key}.vexmoor-restore-part" beside it
    // and renamed into place once whole and checked; that part file is continued by the next
    // run of the same restore.
    void run();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
