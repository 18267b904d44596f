#pragma once

class QLineEdit;

// The mark of a text field whose logger text cannot be shown whole (another tool wrote it in
// bytes that are not printable text): a warning sign at the field's end, with the reason as its
// tip and as the empty field's placeholder. It shows whether or not the readable start of the
// text is in the field, so a fragment never passes for the whole text.
namespace UnreadableTextMark {

void apply(QLineEdit* field, bool marked);
bool isMarked(const QLineEdit* field);

}  // namespace UnreadableTextMark
