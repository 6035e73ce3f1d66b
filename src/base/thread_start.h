// Starting a thread only when the address space has room for it. glibc gives a new thread
// the thread-local data of shared libraries on their first use, and aborts the whole process
// when that small allocation fails; a thread started at the edge of an address-space limit
// (ulimit -v, a container's memory limit) would take the process down with it. So the
// starter holds headroom while it starts the thread, and the thread frees it as its first
// act, leaving it that much room for its first allocations, among them the exception
// machinery's, which it needs to report that memory has run out.
#pragma once

#include <functional>
#include <thread>

namespace base {

// The address space held for a starting thread.
inline constexpr size_t kThreadHeadroomBytes = size_t{8} << 20;

// The thread running body. Throws std::bad_alloc when the headroom cannot be held, and
// std::system_error as std::thread does when the thread cannot start.
std::thread StartThread(std::function<void()> body);

}  // namespace base
