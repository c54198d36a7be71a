// In a ThreadSanitizer build (CW_THREAD_SANITIZER): the toolkit, built without the sanitizer,
// orders its own threads (a thread's end before the wait on it returns, a queued call's
// arguments before their delivery) with locks the sanitizer cannot see. Reports of C library
// calls the toolkit makes are its business, not ours; our own locks stay judged.
#if defined(__SANITIZE_THREAD__)

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n";
}

#endif
