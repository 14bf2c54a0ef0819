// What the leak checker (sanitizer builds) must not count against us: fontconfig keeps what it
// parsed from its configuration files for the life of the process (releasing it would pull it
// from under a host that uses fontconfig too), and libX11 keeps its per-process tables. Every
// test program is built with this file, so each one finds it without a reference.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libX11.so\n";
}
