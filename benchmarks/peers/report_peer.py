#!/usr/bin/env python3
"""The Python peers of the report writers: reportlab drawing the PDF report's record table and
xlsxwriter writing the workbook's reading cells, for the same 100,000 readings, page layout and
cell formats as the project's benchmark cases (PdfReport_bench, ExcelReport_bench). The workbook
is written in xlsxwriter's constant-memory mode, as the project's writer does (each row goes to
the file as it is written, strings inline). Prints the wall seconds and the CPU seconds the
writing took (making the table of readings is not timed)."""
import math
import sys
import time
from datetime import datetime, timedelta, timezone

READINGS = 100_000
READINGS_PER_PAGE = 6 * 71
FONT_FILES = ["/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
              "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"]


def pdf_table():
    """PdfReport_bench's read: every minute from 2026-01-01 00:00 UTC."""
    start = datetime(2026, 1, 1, tzinfo=timezone.utc)
    return [(start + timedelta(minutes=i), (i % 400) / 10.0, (i % 1000) / 10.0)
            for i in range(READINGS)]


def xlsx_table():
    """ExcelReport_bench's read: every minute from 2024-01-01 00:00 UTC, a daily wave."""
    start = datetime(2024, 1, 1, tzinfo=timezone.utc)
    rows = []
    for i in range(READINGS):
        wave = math.sin(i * 2.0 * math.pi / 1440.0)
        temp = None if i % 997 == 0 else 15.0 + 14.0 * wave
        rows.append((start + timedelta(minutes=i), temp, 50.0 + 35.0 * wave))
    return rows


def write_pdf(path, rows):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    font = None
    for i, name in enumerate(FONT_FILES):
        try:
            pdfmetrics.registerFont(TTFont("Report", name, subfontIndex=0))
            font = "Report"
            break
        except Exception:  # noqa: BLE001 - try the next font
            continue
    if font is None:
        sys.exit("no CJK TrueType font found")
    black, red, blue = (0, 0, 0), (1, 0, 0), (0, 0, 1)
    c = canvas.Canvas(path, pagesize=A4, pageCompression=1)
    pages = (len(rows) + READINGS_PER_PAGE - 1) // READINGS_PER_PAGE
    created = "文件创建于:" + datetime.now().strftime("%Y-%m-%d %H:%M:%S")
    previous_day = ""
    for p in range(pages):
        page = rows[p * READINGS_PER_PAGE:(p + 1) * READINGS_PER_PAGE]
        local = [(t.astimezone(), v, h) for t, v, h in page]
        c.setFillColorRGB(*black)
        c.rect(60, 805, 480, 1, stroke=0, fill=1)
        c.setFont(font, 8)
        c.drawString(392, 810, created)
        c.drawString(60, 810, "从%s至%s" % (local[0][0].strftime("%Y-%m-%d %H:%M:%S"),
                                           local[-1][0].strftime("%Y-%m-%d %H:%M:%S")))
        for y in (780, 765, 50):
            c.rect(65, y, 470, 0.5, stroke=0, fill=1)
        for x in (65, 535, 143, 221, 299, 377, 455):
            c.rect(x, 50, 0.5, 730, stroke=0, fill=1)
        for g in range(6):
            c.drawString(67 + 78 * g, 767, "时间")
            c.drawString(110 + 78 * g, 767, "℃")
            c.drawString(124 + 78 * g, 767, "%RH")
        c.setFont(font, 6)
        for k, (t, temp, humi) in enumerate(local):
            g, r = divmod(k, 71)
            x = 67 + 78 * g
            y = 757 - 10 * r
            day = t.strftime("%Y-%m-%d")
            c.setFillColorRGB(*black)
            c.drawString(x, y, t.strftime("%H:%M:%S") if day == previous_day else day)
            previous_day = day
            c.setFillColorRGB(*(red if temp > 25 else blue if temp < 5 else black))
            c.drawString(x + 38, y, "%.1f" % temp)
            c.setFillColorRGB(*(red if humi > 80 else blue if humi < 20 else black))
            c.drawString(x + 58, y, "%.1f" % humi)
        c.setFillColorRGB(*black)
        c.rect(60, 30, 480, 1, stroke=0, fill=1)
        c.setFont(font, 8)
        c.drawString(300, 15, "%d/%d" % (p + 2, pages + 1))
        c.drawString(392, 15, "文件名:peer.pdf")
        c.showPage()
    c.save()


def write_xlsx(path, rows):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("数据表")
    look = {"valign": "vcenter", "align": "left", "font_size": 10}
    normal = wb.add_format(look)
    red = wb.add_format(dict(look, font_color="#FF0000"))
    blue = wb.add_format(dict(look, font_color="#0000FF"))
    ws.merge_range(0, 0, 0, 4, "数据报告", wb.add_format(dict(look, align="center",
                                                             font_size=18,
                                                             font_color="#0000FF")))
    head = 30
    for col, text in enumerate(("序号", "时间", "温度(℃)", "湿度%RH")):
        ws.write_string(head, col, text, normal)
    for k, (t, temp, humi) in enumerate(rows):
        row = head + 1 + k
        ws.write_number(row, 0, k + 1, normal)
        ws.write_string(row, 1, t.astimezone().strftime("%Y-%m-%d %H:%M:%S"), normal)
        if temp is None:
            ws.write_string(row, 2, "故障", normal)
        else:
            ws.write_string(row, 2, "%.1f" % temp,
                            red if temp > 28 else blue if temp < 2 else normal)
        ws.write_string(row, 3, "%.1f" % humi, red if humi > 80 else blue if humi < 20 else normal)
    wb.add_worksheet("曲线")
    wb.close()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("pdf", "xlsx"):
        sys.exit("usage: report_peer.py pdf|xlsx OUTPUT")
    kind, path = sys.argv[1], sys.argv[2]
    rows = pdf_table() if kind == "pdf" else xlsx_table()
    began = time.perf_counter()
    began_cpu = time.process_time()
    (write_pdf if kind == "pdf" else write_xlsx)(path, rows)
    print("%.4f %.4f" % (time.perf_counter() - began, time.process_time() - began_cpu))


if __name__ == "__main__":
    main()
