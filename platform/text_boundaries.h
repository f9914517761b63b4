// The text items a screen reader asks a single-line field for: the character, word, sentence
// or line at, before or after an offset. Each answer is found in a bounded number of steps
// (Qt's own loops for ever when asked for the word at the end of a text: platform/README.md).
#pragma once

#include <QAccessible>
#include <QString>

namespace platform {

// One text item: [start, end) in the text, and its characters.
struct TextItem {
    int start = -1;
    int end = -1;
    QString text;
    bool operator==(const TextItem&) const = default;
};

// Where a query looks from the item at `offset`.
enum class TextSide { At, Before, After };

// Returns the item of `boundary` kind on `side` of `offset` in `text`.
// A word runs from the start of a word to the start of the next one (so it takes the blanks
// after it), as AT-SPI's word-start items do; the text before the first word is an item of
// its own. A sentence is found the same way from sentence starts. A line, a paragraph and
// "no boundary" are the whole text, which has one line.
// Offset -1 stands for the end of the text. At the end of the text the item "at" is the last
// one (the word that the caret has just passed) for words and sentences, and empty for a
// character. An offset outside the text gives {-1, -1, ""}; no item on that side gives an
// empty item at the offset where it would begin. Raises nothing.
TextItem TextItemOf(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    TextSide side);

}  // namespace platform
