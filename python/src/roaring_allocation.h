// Failed allocations inside CRoaring as std::bad_alloc. CRoaring dereferences the pointer of
// a failed malloc instead of reporting it, and Debian's build of it (0.2.66, a shared library
// only) has no allocation hook. The programs replace the C allocation functions of the whole
// process for it (base/failing_allocation.cc); a Python module cannot, as the interpreter's
// allocator is already in place. So the module points CRoaring's own imports of malloc,
// calloc, realloc and posix_memalign (its entries in the global offset table) at versions
// that throw std::bad_alloc when the allocation fails: the exception unwinds through
// CRoaring's C frames, which have unwind tables, to the stage that called it. CRoaring's
// state at the failed call is what it was before the call (it allocates before it changes a
// bitmap), so the bitmaps stay whole; what it had allocated in that call is lost.
#pragma once

namespace pyrules {

// Points the allocations of the loaded CRoaring library at the throwing versions; once per
// process. False when the library's imports could not be found, in which case its failed
// allocations end the process as before.
bool GuardRoaringAllocations();

}  // namespace pyrules
