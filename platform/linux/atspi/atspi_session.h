// The one libatspi set-up of the process. libatspi keeps a cache of other applications' trees up to
// date from their broadcast signals, and processes those signals inside every blocking request it
// makes; a handler that itself makes a request then waits on the connection the outer request holds,
// forever (GTK applications send such signals whenever their focus changes). We never use that cache,
// so those signals are not received at all.
#pragma once

namespace koravo {

// True when libatspi is ready; safe to call repeatedly (main thread only).
bool initAtspiSession();

}  // namespace koravo
