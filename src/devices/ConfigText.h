#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The text fields of a logger's configuration (trip number, description, password, ...) as the
// logger keeps them: a fixed number of bytes, the text first, zeros after it. Other tools write
// them too, not always in printable ASCII, so reading shows as much as can be shown and writing
// puts back, byte for byte, a text nobody changed.
namespace ConfigText {

// The text of a field: the bytes up to the first zero, as UTF-8 when they are valid UTF-8 without
// control characters, else the leading printable ASCII characters (which may be none).
QString decode(const uint8_t* bytes, int length);

// YES when the field holds bytes that decode() could not show: a text in another encoding, or
// one with control characters. A save keeps such a field as it is unless the user replaces it.
bool isUnreadable(const uint8_t* bytes, int length);

// The `length` bytes to write for `text` into a field that now holds `current` (null when the
// field's content is unknown): the current bytes themselves when `text` is what they decode to,
// else zeros with the UTF-8 bytes of the text, cut at the last whole character that fits. An
// absent text counts as the empty text.
QByteArray encode(const std::optional<QString>& text, const uint8_t* current, int length);

}  // namespace ConfigText
