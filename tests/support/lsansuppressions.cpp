// Leaks of system libraries that the leak checker of the sanitised tests must not
// count: fontconfig keeps an allocation of its configuration parse unreachable.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
