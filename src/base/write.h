// Writing to a file descriptor without the stdio layer, for the few places that must know
// whether every byte got out (the result) or must not allocate (the log).
#pragma once

#include <sys/uio.h>

#include <span>

namespace base {

// Writes every byte of the parts, in order, to fd, going on after short and interrupted
// writes. Returns 0, or the errno of the write that failed (EIO when a write took nothing).
// The parts are consumed: their bases and lengths change.
int WriteAll(int fd, std::span<iovec> parts);

}  // namespace base
