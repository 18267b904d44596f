#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs Debian's Python with plistlib, the independent reader and writer of binary property lists
// that the keyed-archive tests check our own against.
namespace plist_python {

// Runs `script` with `input` on standard input; `ok` tells whether it exited with status 0.
inline QByteArray run(const QString& script, const QByteArray& input, bool* ok,
                      const QStringList& args = {}) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), script} + args);
    *ok = process.waitForStarted(10000);
    if (!*ok) return {};
    process.write(input);
    process.closeWriteChannel();
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok) qWarning("python: %s", process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// The whole property list read from standard input by plistlib, as JSON: dictionaries as
// {"m": {...}}, integers {"i": "text"}, reals {"r": "repr"}, booleans {"b": ...}, data
// {"d": "hex"}, UIDs {"u": n}; texts and arrays as themselves.
inline QJsonValue dump(const QByteArray& plist, bool* ok) {
    static const QString script = QStringLiteral(R"PY(
import json, plistlib, sys
def tag(v):
    if isinstance(v, plistlib.UID): return {"u": v.data}
    if isinstance(v, bool): return {"b": v}
    if isinstance(v, int): return {"i": str(v)}
    if isinstance(v, float): return {"r": repr(v)}
    if isinstance(v, bytes): return {"d": v.hex()}
    if isinstance(v, str): return v
    if isinstance(v, list): return [tag(x) for x in v]
    if isinstance(v, dict): return {"m": {k: tag(x) for k, x in v.items()}}
    raise TypeError(type(v))
data = sys.stdin.buffer.read()
if not data.startswith(b"bplist00"): sys.exit(3)
print(json.dumps(tag(plistlib.loads(data, fmt=plistlib.FMT_BINARY))))
)PY");
    const QByteArray out = run(script, plist, ok);
    if (!*ok) return {};
    const QJsonDocument document = QJsonDocument::fromJson(out);
    *ok = document.isObject();
    return document.object();
}

// A binary property list made by `script`, which writes it to standard output.
inline QByteArray write(const QString& script, bool* ok, const QStringList& args = {}) {
    return run(QStringLiteral("import datetime, plistlib, sys\n") + script, {}, ok, args);
}

}  // namespace plist_python
