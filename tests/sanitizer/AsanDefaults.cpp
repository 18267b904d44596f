// AddressSanitizer's settings for the sanitized logic tests, built into their program so that they
// hold however the program is started. A request for more memory than exists must come back
// empty, as it does from the system's allocator, so the code's own refusal (std::bad_alloc) is
// what the tests see rather than the sanitizer stopping the program.

extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_stack_use_after_return=1:strict_string_checks=1";
}
