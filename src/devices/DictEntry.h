#pragma once

#include <QList>
#include <QString>

// One entry of an enumerated-setting table: a logger code and the text that names it.
struct DictEntry {
    int value = 0;
    QString name;

    friend bool operator==(const DictEntry&, const DictEntry&) = default;
};
