// Lowers the priority of the calling thread, so copies yield to the window's thread.
#pragma once

namespace pellaro {

// The copy workers' priority: the lowest of the normal class (Windows THREAD_PRIORITY_LOWEST, a
// nice value of +10 on Linux). Failures are ignored.
void LowerCurrentThreadPriority();

}  // namespace pellaro
