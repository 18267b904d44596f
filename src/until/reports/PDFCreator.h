#pragma once

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/DeviceDataRecord.h"
#include "devices/ReadingStore.h"
#include "model/DeviceLabel.h"
#include "model/UserLog.h"
#include "until/audit/SignatureCheck.h"

class Device;
class QBuffer;
class QIODevice;
class QPainter;
class QPdfWriter;

// The PDF report of one logger read: an A4 summary page with the chart picture, the readings in
// dense tables of 426 a page, and in compliance mode the signatures of the saved read and the
// audit entries of this program run, 40 a page. Every page is numbered "n/total" and carries the
// file name in its footer.
//
// A new writer is made for every export; languageZh is set by the caller from the interface
// language. Positions handed to the drawing operations are in the page's own space: points,
// origin at the lower-left corner of the 595 x 842 page, y growing upwards; the y of a text is
// the lower edge of its line box. The drawing operations draw only while an export is running
// (they draw into the document the export has open) and do nothing otherwise.
//
// Text is set in one CJK-capable sans-serif font (WenQuanYi Micro Hei, else Noto Sans CJK SC),
// embedded in the file, so Chinese and the translated texts show the same on every reader and
// can be searched and copied (Qt's text map of Noto Sans CJK loses the digits).
//
// A long report may be drawn by more than one thread (see drawingThreads): the record pages are
// cut into runs of pages, each run drawn into a document of its own, and the documents are then
// joined page by page into the file (each run knows its pages' numbers, so the footers count the
// whole file).
class PDFCreator {
  public:
    static constexpr double kPageWidth = 595;
    static constexpr double kPageHeight = 842;
    static constexpr int kReadingsPerPage = 426;
    static constexpr int kEntriesPerPage = 40;

    PDFCreator();
    ~PDFCreator();
    PDFCreator(const PDFCreator&) = delete;
    PDFCreator& operator=(const PDFCreator&) = delete;

    // YES when the interface language is simplified Chinese (moves the footer's file name and
    // three summary values a little to the right).
    bool languageZh() const { return languageZh_; }
    void setLanguageZh(bool value) { languageZh_ = value; }
    // The interface language number (LocalizedStringManager::LanguageType). Spanish and
    // Portuguese (2 to 5) use the wider summary layout. Defaults to the interface language.
    int languageType() const { return languageType_; }
    void setLanguageType(int type) { languageType_ = type; }
    // How many threads draw the record pages (at least 1); reports of few pages are drawn by
    // one thread whatever this says. Unset (0), the writer decides for each report from its
    // length and the cores idle at the time (drawingThreads).
    int workerCount() const { return workerCount_; }
    void setWorkerCount(int count) { workerCount_ = count < 1 ? 1 : count; }
    // Whether the record tables' cells are set straight into the pages once the painter has
    // written the document (the default; much less to write and compress), or drawn glyph by
    // glyph through the painter. The pages show the same either way; a document whose font
    // cannot take the cells is drawn again through the painter.
    bool tableTextDirect() const { return tableText_; }
    void setTableTextDirect(bool direct) { tableText_ = direct; }

    // Writes the whole report of `device` into `file` (written anew): the summary from the
    // logger's whole read, `list` (the readings to print, e.g. the time-filtered ones) on the
    // record pages, the chart picture read from `imgPath` (any format its content tells; a
    // picture that cannot be read leaves its place empty), and with the setting "fda" present
    // the signatures of the logger's logid and the audit entries of this run. Answers NO when the
    // file could not be written.
    bool exportPDF(const QString& file, const Device& device, const QString& imgPath,
                   const ReadingStore& list);

    // How the signatures given to writeReport are checked (default: stored ones whose read is
    // gone, so a signature bound to a digest prints as not matching). exportPDF sets it from the
    // read it prints: an opened archive's signatures print as imported.
    void setSignatureOrigin(const SignatureOrigin& origin) { signatureOrigin_ = origin; }

    // The same with the signature and audit lists given (each newest first; an empty list has
    // no pages) and a fixed export time. exportPDF fetches the lists and calls this.
    bool writeReport(const QString& file, const Device& device, const QString& imgPath,
                     const ReadingStore& list, const std::vector<DeviceLabel>& signatures,
                     const std::vector<UserLog>& auditEntries, const QDateTime& exportTime);

    // The page plan: R = ceil(readings / 426), S and A = ceil(count / 40), T = 1 + R + S + A,
    // when every signature and audit row is one line high (a taller row leaves room for fewer;
    // writeReport counts those pages from layoutEntryRows).
    struct PagePlan {
        int32_t records = 0;
        int32_t signatures = 0;
        int32_t audits = 0;
        int32_t total = 1;
    };
    static PagePlan planPages(int64_t readings, int64_t signatures, int64_t auditEntries);

    // The rows of the signature and audit tables, laid from the header row down: each row is at
    // least kEntryRowHeight tall and grows downwards as far as its tallest wrapped cell needs;
    // a row that would cross the frame's bottom starts the next page. At the one-line height
    // a page holds kEntriesPerPage rows.
    static constexpr double kEntryRowHeight = 18;
    static constexpr double kEntryTableTop = 762;    // the header row's lower rule
    static constexpr double kEntryTableBottom = 42;  // the frame's bottom rule
    static constexpr double kEntryTextPadding = 1;   // above a row's tallest cell
    struct EntryRow {
        int page = 0;       // 0-based within the section
        double y = 0;       // the row's own rule (its lower edge), where its texts stand
        double height = 0;  // from its rule up to the rule above it
    };
    struct EntryLayout {
        std::vector<EntryRow> rows;
        int pages = 0;
    };
    // `textHeights`: the height of each row's tallest wrapped cell, in row order. A cell taller
    // than a whole page is cut to the page.
    static EntryLayout layoutEntryRows(const std::vector<double>& textHeights);

    // ---- page drawers (used by writeReport; each opens and closes its own pages) ----
    // One record page: `page` is the record page's index (0 for the first, page number + 2),
    // `list` its 1 to 426 readings.
    void drawRecordPage(int page, int totalPage, const ReadingStore& list, const Device& device,
                        const QString& fileName, const QDateTime& date);
    // All signature / audit pages; `page` is the number of the section's first page.
    void drawSignPage(int page, int totalPage, const Device& device, const QString& fileName,
                      const QDateTime& date, const std::vector<DeviceLabel>& list);
    void drawLogPage(int page, int totalPage, const Device& device, const QString& fileName,
                     const QDateTime& date, const std::vector<UserLog>& list);

    // ---- drawing primitives (page space; no-ops outside an export) ----
    // One unwrapped line, the lower-left corner of its line box at `point`.
    void drawText(const QString& text, const QColor& color, double size, QPointF point);
    void drawText(const QString& text, double size, double x, double y);
    // Wrapped inside `rect` (x, y = lower-left corner, width, height), first line at its top,
    // clipped to it.
    void drawTextInRect(const QString& text, const QColor& color, double size, QRectF rect);
    // Black text wrapped in a box from x to `rightEdge` whose top is y + 10; returns the height
    // measured with a height limit of 1000.
    double drawText(const QString& text, double rightEdge, double size, double x, double y);
    // Text wrapped at `width` in a box whose lower edge is y (more lines grow upwards); returns
    // the height measured with a height limit of 500, truncated.
    int drawText(const QString& text, const QColor& color, double size, QPointF point,
                 double width);
    // Filled rectangles: x1..x2 by y1..y1+thickness; x1..x1+thickness by y1..y2.
    void drawHLine(QPointF point1, QPointF point2, double thickness, const QColor& color);
    void drawVLine(QPointF point1, QPointF point2, double thickness, const QColor& color);
    // The height of `text` wrapped at `width` under `heightLimit` (whole lines that fit).
    double measureText(const QString& text, double size, double width, double heightLimit) const;

    // Seconds as "%dD %dH %dM %dS".
    static QString formatDelay(int32_t seconds);

    // The fewest record pages one thread is given when a report is drawn by several. A thread
    // draws its own document (its own shaping, font and cells to set in) that is then joined:
    // below this many pages that costs more than the thread saves.
    static constexpr int kMinPagesPerWorker = 128;
    // The threads that draw a report of `recordPages` record pages: `fixedCount` when a caller
    // sets one (at least 1), never more than the pages give each kMinPagesPerWorker; else one.
    // The writer does not choose more for itself: each thread beyond the first draws a document
    // of its own that is then joined, with its own font, shaping and heap, and the joining is a
    // further pass over every page. Measured on a million readings with cores to spare, a
    // second thread cost 1.3-1.6x the CPU time and up to 1.4x the peak memory of one, for at
    // best a fifth less time, often none.
    static int drawingThreads(int recordPages, int fixedCount);

  private:
    struct Context;
    struct RecordTable;
    struct TableReading;
    // The readings the record pages print, read through one function from wherever they are
    // kept. Several threads read at once while a report is drawn.
    struct TableRows {
        size_t count = 0;
        // Fills `out` with reading `index` (0-based); NO leaves that row empty.
        std::function<bool(size_t index, TableReading& out)> read;
    };
    static TableRows tableRows(const ReadingStore& list);
    RecordTable recordTable(const Device& device) const;
    // Record page `page` (0 for the first), showing rows [first, first + count).
    void drawRecordTable(int page, int totalPage, const TableRows& rows, size_t first, size_t count,
                         const RecordTable& table, const QString& fileName, const QDateTime& date);
    // One line of text at the table's size, joined to the cell drawn before it when both have
    // the same colour; flushCells() draws the joined cells, in the order they came.
    void drawCell(const QString& text, const QColor& color, double size, QPointF point);
    void flushCells();
    // Opens context_'s painter on its writer with the report's page set-up.
    bool beginDocument();
    // Ends context_'s document, drawn into `drawn`, and writes it with the table cells set in
    // to `out`; Redraw, with nothing written, when they could not be set in (the document is
    // then drawn again through the painter).
    enum class Ended { Written, Failed, Redraw };
    Ended endDocument(QBuffer& drawn, QIODevice& out);
    // Record pages [first, first + count) alone, into `out`.
    bool writeRecordRun(QIODevice& out, int first, int count, int totalPage, const TableRows& rows,
                        const RecordTable& table, const QString& file, const QDateTime& exportTime);
    void openPage();
    // Draws, off the page, every character the record pages can print, in one fixed order. A
    // report drawn by several threads does this first in each of its documents, so that each
    // document's font subset begins with the same glyphs and the joined file needs the font
    // program once (PdfPageJoiner shares it).
    void drawRecordGlyphs(const RecordTable& table, const QString& fileName, const QDateTime& date);
    void drawHeader(const QDateTime& date);
    void drawFooter(const QString& pageText, const QString& fileName);
    void drawSectionBand(const QString& title);
    void drawSummaryPage(const Device& device, const QString& imgPath, const QDateTime& date,
                         int totalPage, const QString& fileName);
    // The rows of the signature and audit pages, measured in the open document's font.
    EntryLayout signRows(const std::vector<DeviceLabel>& list) const;
    EntryLayout logRows(const std::vector<UserLog>& list) const;
    // The height of a wrapped cell of those pages, and the cell drawn with its lower edge on
    // the row's rule `y`, both cut to the height a row may have.
    double entryCellHeight(const QString& text, double width) const;
    void drawEntryCell(const QString& text, const QColor& color, double x, double y, double width);

    bool languageZh_ = false;
    int languageType_ = 0;
    int workerCount_ = 0;  // 0: none set, one thread
    bool tableText_ = true;
    SignatureOrigin signatureOrigin_;
    std::unique_ptr<Context> context_;  // the open document, during an export only
};
