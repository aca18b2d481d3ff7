// The kernel's link between the toolkit-free message dispatcher and the Qt event loop.
//
// Posting a message never runs a handler. When the first message is queued, the core calls its
// wake-up; InstallMessageDispatch makes that wake-up post one low-priority event to a
// dispatcher object on the Qt event loop, which runs DispatchPendingMessages once the events
// before it are done — the program's idle pass. A handler that runs a nested event loop (a modal
// question) lets other queues dispatch meanwhile, because the nested loop delivers the posted
// event too.
//
// User-interface thread only.
#pragma once

#include <cstddef>

#include "host/kernel/cv32krnl_export.h"

// At most this many queues are dispatched in one idle pass; the rest wait for the next pass, so
// that windows which keep messaging each other cannot starve the user interface.
inline constexpr std::size_t kMaxQueuesPerIdlePass = 1024;

// Connects the core's wake-up (SetMessageWakeUp) to the Qt event loop as described above, and
// reports bad port indexes (MMgrNoSuchPort) through the dialog seam as an error message box with
// NoSuchPortText. Idempotent; TPluginWindow's and TProjectManager's constructors call it.
CV32KRNL_EXPORT void InstallMessageDispatch();
// Restores the core's defaults (no wake-up, reports to standard error).
CV32KRNL_EXPORT void RemoveMessageDispatch();

// The idle handler: hands the messages of every pending queue to its handler, at most
// kMaxQueuesPerIdlePass queues, and schedules another pass when queues remain. Answers true
// when queues remain. The shell's idle handling calls it; so does the dispatcher event.
CV32KRNL_EXPORT bool DispatchPendingMessages();
