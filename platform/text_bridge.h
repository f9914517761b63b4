// The bridge between the catalogue's Windows-1252 bytes and Qt's text. Each of the 256
// bytes maps to one character and back, so any byte loaded from the file shows in a field
// and comes back unchanged; the five bytes that Windows-1252 leaves undefined map to the
// control characters of the same value.
#pragma once

#include <QString>
#include <QValidator>
#include <string_view>

#include "catalogue/text.h"

namespace platform {

// The characters of the bytes.
QString ToQt(std::string_view bytes);

// The bytes of the characters; a character with no Windows-1252 byte becomes '?'.
catalogue::Text FromQt(const QString& text);

// True when the character has a Windows-1252 byte.
bool HasWindows1252Byte(QChar c);

// True when the catalogue file can hold the character in a field: it has a Windows-1252
// byte and is neither a NUL (which ends what a load keeps of a line) nor a Ctrl-Z (which
// ends the file).
bool IsStorable(QChar c);

// The validator of every single-line field, whose texts the catalogue file must be able to
// hold. One rule for typing, pasting and dropping: the characters that are not storable are
// dropped and the others kept ("Dvo\u0159\u00e1k" pasted gives "Dvo\u00e1k"); an edit that
// brings only such characters changes nothing. A text pasted or dropped with line breaks
// keeps only its first line, as in a single-line edit, since a line break would split an
// entry line. One validator serves one field: it remembers the field's last text.
class Windows1252Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

private:
    mutable QString last_accepted_;
};

}  // namespace platform
