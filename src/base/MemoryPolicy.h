#pragma once

// How the process's heap treats large blocks. A read's readings, an archive's decoding tables
// and a chart's point arrays are blocks of megabytes made on worker threads; by default the C
// library keeps such a block in the thread's own heap once the first one has been freed, so a
// process that has opened and closed some reads holds tens of MB it no longer uses, and opening
// more reads climbs from there. Large blocks get their own mappings instead, which go back to the
// system when freed.
//
// The process has this one owner for the C library's heap settings: nothing else sets them, so
// no operation (a report, an export) changes them for the rest of the process.
class MemoryPolicy {
  public:
    // Call once at start, before any threads.
    static void apply();

    // Hands back to the system what the heaps of every thread hold free, wherever it lies in
    // them. Called off the window's thread once a long piece of work (an export, a mail) has
    // let go of its memory: its many small blocks stay free in the heaps otherwise, and the
    // process keeps its peak size after the work is done.
    static void giveBackFreed();

    // Held while a PDF report is drawn. The PDF engine builds each page in buffers of several
    // megabytes and frees them at the next page; as separate mappings, every page would map,
    // fault in and unmap them again (about 40% of a long report's CPU time). While any report
    // is drawn, such blocks stay in the heap; when the last one ends, the usual settings return
    // and the memory the reports kept goes back to the system.
    class ReportScope {
      public:
        ReportScope();
        ~ReportScope();
        ReportScope(const ReportScope&) = delete;
        ReportScope& operator=(const ReportScope&) = delete;
    };
};
