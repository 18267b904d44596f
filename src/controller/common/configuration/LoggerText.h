#pragma once

#include <QString>

// What a logger can keep in a text field: printable ASCII (blank to tilde), one byte per
// character, at most the field's width. Anything else is stored cut or dropped by the logger and
// reads back empty, so the screens refuse it before a write.
namespace LoggerText {

// YES when every character of the text is printable ASCII (an empty text is).
bool isStorable(const QString& text);

// The translated refusal of a text that is not printable ASCII, naming the field
// (`fieldName` untranslated, as in the screen's label).
QString notStorableMessage(const char* fieldName);

}  // namespace LoggerText
