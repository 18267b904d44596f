// ThreadSanitizer's settings for the threaded logic tests, built into their program so that they
// hold however the program is started (ctest hands a discovered test only one environment
// variable). Only races inside libraries built without ThreadSanitizer are suppressed, each with
// the reason it is not ours.

extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}

extern "C" const char* __tsan_default_suppressions() {
    return
        // glibc's mktime/localtime_r take glibc's own time-zone lock before tzset_internal
        // rereads TZ; that lock is internal to glibc, so ThreadSanitizer does not see it.
        "race:tzset_internal\n"
        // A queued call hands its function object to another thread through Qt's event queue,
        // whose locks are inside Qt: the object's construction by the caller and its use by the
        // receiving thread look unordered.
        "race:invokeMethod\n"
        // QThread's finish and wait go through Qt's own wait condition and futex lock: a
        // finished thread's last wakeAll and the waiter's destruction of the condition look
        // unordered.
        "race:QWaitCondition\n"
        // Qt shares data between threads (containers, fonts and glyph caches of the reports
        // drawn on workers) through reference counts kept with its own atomics, which
        // ThreadSanitizer does not see: the allocations and frees Qt makes when such data
        // detaches or goes look unordered. Our own code's accesses stay checked.
        // libqpdf's one logger for the process is made by the first document of the process,
        // on whichever thread draws it, and reached by later documents through a static
        // initialisation guard that libqpdf checks inline: the logger's reference counts look
        // unordered with its making when the first document is a drawing thread's.
        // The release of such a reference from inside libqpdf, which is built without the
        // checker, is reported with the making's stack lost, so the line above cannot match it.
        "race:QPDFLogger::create\n"
        "race:libqpdf.so\n"
        // Qt's read-write locks take their inner mutex inside Qt Core, whose calls the line
        // below hides, and may give it back from code inlined into Qt Sql (the connection list
        // that QSqlDatabase::database reads under such a lock, from several worker threads at
        // once): the unlock then looks like one of a mutex never locked.
        "mutex:libQt6Sql.so.6\n"
        "called_from_lib:libQt6Core.so.6\n"
        "called_from_lib:libQt6Gui.so.6\n";
}
