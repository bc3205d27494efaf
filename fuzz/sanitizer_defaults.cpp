// The address sanitizer's settings every fuzz target starts with; ASAN_OPTIONS in the
// environment still overrides each of them.
//
// The sanitizer records the call stack of every allocation and release and keeps each
// distinct stack for the life of the process. It walks the stack by frame pointers, and
// the system's Qt library is built without them: above a Qt frame (the string and array
// allocations made inside Qt) the walk takes whatever words lie on the stack for return
// addresses, words that depend on the input. So every input recorded stacks never seen
// before, several per run, and a target running tens of thousands of inputs a second
// grew by hundreds of megabytes a minute and slowed down as the record grew.
// Only the two frames that are always real are kept: the allocator and its caller.
// A finding's own stack is walked exactly as before; for the whole stacks of its
// allocation and release, run its input again with
// ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }
