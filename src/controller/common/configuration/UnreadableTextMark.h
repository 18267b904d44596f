#pragma once

class QLineEdit;

// The mark of a text field whose logger text cannot be shown whole (another tool wrote it in
// bytes that are not printable text): a warning sign at the field's end, with the reason as its
// tip and as the empty field's placeholder. It shows whether or not the readable start of the
// text is in the field, so a fragment never passes for the whole text. Clicking the sign clears
// the field on purpose: the save then writes the text empty (an empty field alone keeps bytes
// that read as nothing).
namespace UnreadableTextMark {

// Marks or unmarks the field; either way a clearing made earlier is forgotten (a load).
void apply(QLineEdit* field, bool marked);
bool isMarked(const QLineEdit* field);
// The user cleared the field with the mark and has not typed since.
bool isCleared(const QLineEdit* field);

}  // namespace UnreadableTextMark
