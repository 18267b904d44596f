#pragma once

#include <QString>

class QComboBox;

// Option pop-ups of the configuration screens that must show whatever code a logger sent.
namespace OptionPopUp {

// Selects the item whose code is `value`. When the list has items but none with that code, an
// extra item "Other (0x..)" carrying the code replaces any earlier extra item and is selected, so
// the code is shown and is read back unchanged unless the user picks another option (the extra
// item stays offered until the next load). An empty list (a choice the model does not have)
// stays empty and selects nothing. `name`, when given, titles the extra item instead: a code the
// list leaves out but the logger's settings table names.
void selectOptionOrOther(QComboBox* popUp, int value, const QString& name = QString());
// The same for a pop-up of numbers (hours, minutes, seconds): the extra item is titled with the
// number itself ("1"), not as a code.
void selectNumberOrOther(QComboBox* popUp, int value);
// Removes the extra items; a load does this first so only the loaded codes get one.
void removeOtherItems(QComboBox* popUp);

// YES when the item at `index` is such an extra item.
bool isOtherItem(const QComboBox* popUp, int index);

// Makes the pop-up wide enough for its longest item text, so no translated option is cut off.
void fitToItems(QComboBox* popUp);

}  // namespace OptionPopUp
