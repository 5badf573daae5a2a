// Fontconfig keeps what it parsed of its configuration until the process ends without freeing it; the
// leak checker is told to overlook that, and only that. Weak, so a definition for every window test
// binary can take its place.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
