// Leaks of system libraries that the leak checker of the sanitised tests must not
// count: fontconfig keeps an allocation of its configuration parse unreachable.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// The runtime's hook for dynamic thread-local storage takes some blocks the window libraries'
// threads allocate for headers of an old C library layout (by the chance of where they lie in a
// page) and reads a bogus range from them; the leak checker's thread then dies on a segmentation
// fault at random, now and then, in a run with no leak. Without the hook those blocks are ordinary
// heap blocks, reachable from the threads' own pointers.
extern "C" const char* __lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
