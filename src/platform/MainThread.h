// Hand-over of work to the main thread of the event loop. Workers use the
// synchronous form (they wait) for progress records and dialogs, and the
// queued form (they go on) for messages.
#pragma once

#include <functional>

namespace MainThread {

bool IsMainThread();

// Runs the call on the main thread and waits for it. On the main thread it
// runs at once. An exception thrown by the call is re-thrown to the caller,
// so that it never crosses the event loop.
void Synchronize(const std::function<void()> &call);

// Queues the call to the main thread and returns at once; queued calls run
// in the order they were queued. An exception thrown by the call is caught
// and shown through the dialog service.
void Queue(std::function<void()> call);

} // namespace MainThread
