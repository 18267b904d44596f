/*
 * Fills option combo boxes with name and code pairs and reads the chosen code back from the item
 * data.
 */
#include "until/widgets/PopUpHelper.h"

#include <QComboBox>

#include "devices/DeviceDict.h"

void PopUpHelper::setDictOptions(QComboBox* popUp, const QString& key) {
    if (!popUp) return;
    // Cleared first, so a key with no table leaves the pop-up empty rather than holding old
    // options.
    popUp->clear();
    if (const auto entries = DeviceDict::sharedInstance().getDictArray(key)) {
        setDictOptionsWithArr(popUp, *entries);
    }
}

void PopUpHelper::setDictOptionsWithArr(QComboBox* popUp, const QList<DictEntry>& entries) {
    if (!popUp) return;
    popUp->clear();
    for (const DictEntry& entry : entries) popUp->addItem(entry.name, entry.value);
}

void PopUpHelper::setSelectOption(QComboBox* popUp, int value) {
    if (!popUp) return;
    // No match selects nothing, so that reading the choice back cannot report a code the
    // logger never had.
    popUp->setCurrentIndex(popUp->findData(value));
}

int PopUpHelper::getSelectOption(const QComboBox* popUp) {
    // Index -1, as after setSelectOption with an unknown code, reads back as 0.
    if (!popUp || popUp->currentIndex() < 0) return 0;
    return popUp->currentData().toInt();
}

QVariant PopUpHelper::getSelectOptionNumber(const QComboBox* popUp) {
    return QVariant(getSelectOption(popUp));
}
