#pragma once
// What a case can do to the worker thread it runs on.

namespace harness::engine {

// A cancellation the case requested for its own thread without reaching a
// point where it takes effect happens now, while the thread is still that
// case's: otherwise the worker would end later, between cases or inside the
// next one. Does nothing where threads are not cancelled so.
void act_on_pending_cancellation();

}  // namespace harness::engine
