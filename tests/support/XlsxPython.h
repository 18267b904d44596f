/*
 * Reads back a written workbook by running an embedded Python script on it and parsing the JSON
 * the script prints. The script resolves each sheet through the workbook's relationships file. It
 * takes cell text from shared strings, inline strings or values. It maps each cell's style index
 * through cellXfs to a font and that font's colour, and lists merged ranges, media files, and
 * whether each sheet has a drawing.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Reads an .xlsx file with Debian's Python standard library (zipfile and xml.etree), an
// independent reader for the workbook writer's output.
namespace xlsx_python {

// {"sheets": [names in workbook order], "cells": {sheet: {"A1": text or number}},
//  "colours": {sheet: {"A1": "FFFF0000", ...}} (the font colour of the cells that have one),
//  "merged": {sheet: ["A1:E1", ...]}, "media": [picture files], "drawings": {sheet: true}}.
// An empty object when the file cannot be read.
inline QJsonObject read(const QString& path) {
    // The path reaches the script as sys.argv[1], because python3 -c passes the arguments after
    // the script on to it. Cells of type s index the shared strings and str give their text; all
    // others become floats, so numbers compare as doubles. A cell without a value is left out
    // unless it is an inline string. Only a font's rgb attribute counts as a colour, so a font
    // without one leaves its cells out of colours.
    static const QString script = QStringLiteral(R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{http://schemas.openxmlformats.org/package/2006/relationships}"
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
shared = []
if "xl/sharedStrings.xml" in names:
    for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(M + "si"):
        shared.append("".join(t.text or "" for t in si.iter(M + "t")))
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).iter(P + "Relationship")}
out = {"sheets": [], "cells": {}, "merged": {}, "drawings": {}, "colours": {},
       "media": [n for n in names if n.startswith("xl/media/")]}
fontColours = []
xfFonts = []
if "xl/styles.xml" in names:
    styles = ET.fromstring(z.read("xl/styles.xml"))
    fonts = styles.find(M + "fonts")
    for font in (fonts if fonts is not None else []):
        colour = font.find(M + "color")
        fontColours.append(colour.get("rgb", "") if colour is not None else "")
    xfs = styles.find(M + "cellXfs")
    for xf in (xfs if xfs is not None else []):
        xfFonts.append(int(xf.get("fontId", "0")))
for s in ET.fromstring(z.read("xl/workbook.xml")).iter(M + "sheet"):
    name = s.get("name")
    out["sheets"].append(name)
    target = rels[s.get(R + "id")]
    xml = ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", "", 1)))
    cells = {}
    colours = {}
    for c in xml.iter(M + "c"):
        style = int(c.get("s", "0"))
        if style < len(xfFonts) and xfFonts[style] < len(fontColours) and fontColours[xfFonts[style]]:
            colours[c.get("r")] = fontColours[xfFonts[style]]
        if c.get("t") == "inlineStr":
            cells[c.get("r")] = "".join(t.text or "" for t in c.iter(M + "t"))
            continue
        v = c.find(M + "v")
        if v is None:
            continue
        if c.get("t") == "s":
            cells[c.get("r")] = shared[int(v.text)]
        elif c.get("t") == "str":
            cells[c.get("r")] = v.text or ""
        else:
            cells[c.get("r")] = float(v.text)
    out["cells"][name] = cells
    out["colours"][name] = colours
    out["merged"][name] = [m.get("ref") for m in xml.iter(M + "mergeCell")]
    out["drawings"][name] = xml.find(M + "drawing") is not None
print(json.dumps(out))
)PY");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), script, path});
    // Up to 10 s to start and 120 s to finish. A failed start, a timeout, a crash or a non-zero
    // exit (such as a Python exception on a missing workbook part) all give an empty object, with
    // stderr logged.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("python: %s", process.readAllStandardError().constData());
        return {};
    }
    // Output that does not parse as a JSON object also yields an empty object.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

}  // namespace xlsx_python
