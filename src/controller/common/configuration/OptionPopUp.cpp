/*
 * Lets combo boxes show codes their items lack. An unknown code gets a single extra item, flagged
 * under a private role so it can be found and removed later. A box can also be widened to fit its
 * longest text.
 */
#include "controller/common/configuration/OptionPopUp.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "base/StringHelper.h"
#include "until/widgets/PopUpHelper.h"

namespace OptionPopUp {

namespace {

// This role is the extra item's flag; addItem stores the code under Qt::UserRole, which is where
// findData looks.
constexpr int kOtherRole = Qt::UserRole + 1;

}  // namespace

bool isOtherItem(const QComboBox* popUp, int index) {
    return popUp && index >= 0 && popUp->itemData(index, kOtherRole).toBool();
}

void removeOtherItems(QComboBox* popUp) {
    if (!popUp) return;
    // Walks backwards, so removing an item does not shift the indexes still to be visited.
    for (int i = popUp->count() - 1; i >= 0; --i) {
        if (isOtherItem(popUp, i)) popUp->removeItem(i);
    }
}

void selectOptionOrOther(QComboBox* popUp, int value, const QString& name) {
    if (!popUp) return;
    if (popUp->findData(value) < 0) {
        removeOtherItems(popUp);
        if (popUp->count() > 0) {
            // Value 10 gives "a", padded to "0a", then shown upper-cased as "(0x0A)" after the
            // translated word for other.
            const QString code = QString::number(static_cast<unsigned>(value), 16)
                                     .rightJustified(2, QLatin1Char('0'));
            const QString title =
                name.isEmpty()
                    ? QStringLiteral("%1 (0x%2)").arg(localizedString("其他"), code.toUpper())
                    : name;
            popUp->addItem(title, value);
            popUp->setItemData(popUp->count() - 1, true, kOtherRole);
        }
    }
    PopUpHelper::setSelectOption(popUp, value);
}

void selectNumberOrOther(QComboBox* popUp, int value) {
    selectOptionOrOther(popUp, value, QString::number(value));
}

void fitToItems(QComboBox* popUp) {
    if (!popUp) return;
    const QFontMetrics metrics(popUp->font());
    int widest = 0;
    for (int i = 0; i < popUp->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(popUp->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(popUp);
    // The style adds its frame and drop-down space around the widest text and the font height.
    const QSize size = popUp->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                        QSize(widest, metrics.height()), popUp);
    popUp->setMinimumWidth(size.width());
}

}  // namespace OptionPopUp
