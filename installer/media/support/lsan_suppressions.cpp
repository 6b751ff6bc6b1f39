// fontconfig's own start-up allocations stay for the life of the process and are not ours: the
// sanitizer build's leak check passes over them.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
