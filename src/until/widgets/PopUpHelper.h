#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "devices/DictEntry.h"

class QComboBox;

// Option pop-ups filled from the enumerated-setting tables: item text = name, item data = code.
class PopUpHelper {
  public:
    // Fills the pop-up from the DeviceDict table `key`, in code order (empty when no table).
    static void setDictOptions(QComboBox* popUp, const QString& key);
    // Fills it from the given entries, in the given order.
    static void setDictOptionsWithArr(QComboBox* popUp, const QList<DictEntry>& entries);
    // Selects the item whose code is `value`; no match selects nothing (current index -1).
    static void setSelectOption(QComboBox* popUp, int value);
    // The code of the selected item, 0 when none is selected.
    static int getSelectOption(const QComboBox* popUp);
    static QVariant getSelectOptionNumber(const QComboBox* popUp);
};
