#include "platform/text_boundaries.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace platform {

namespace {

// The offsets where the items of `boundary` kind begin, in order; 0 first for a text that is
// not empty. Each step of the finder moves forward, and there are at most length + 1 steps.
std::vector<int> ItemStarts(const QString& text, QAccessible::TextBoundaryType boundary) {
    const int length = int(text.size());
    std::vector<int> starts;
    if (length == 0) {
        return starts;
    }
    QTextBoundaryFinder::BoundaryType type;
    switch (boundary) {
        case QAccessible::CharBoundary:
            type = QTextBoundaryFinder::Grapheme;
            break;
        case QAccessible::WordBoundary:
            type = QTextBoundaryFinder::Word;
            break;
        case QAccessible::SentenceBoundary:
            type = QTextBoundaryFinder::Sentence;
            break;
        default:
            return {0};
    }
    starts.push_back(0);
    QTextBoundaryFinder finder(type, text);
    finder.toStart();
    for (int step = 0; step <= length; ++step) {
        const int next = int(finder.toNextBoundary());
        if (next <= starts.back() || next >= length) {
            break;
        }
        const bool begins = type != QTextBoundaryFinder::Word ||
                            finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
        if (begins) {
            starts.push_back(next);
        }
    }
    return starts;
}

}  // namespace

TextItem TextItemOf(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    TextSide side) {
    const int length = int(text.size());
    if (offset == -1) {
        offset = length;
    }
    if (offset < 0 || offset > length) {
        return {};
    }
    const std::vector<int> starts = ItemStarts(text, boundary);
    const int count = int(starts.size());
    auto item = [&](int index) {
        const int start = starts[std::size_t(index)];
        const int end = index + 1 < count ? starts[std::size_t(index) + 1] : length;
        return TextItem{start, end, text.mid(start, end - start)};
    };
    // The index of the item at the offset; `count` stands for the empty character item at
    // the end of the text.
    int at = 0;
    while (at + 1 < count && starts[std::size_t(at) + 1] <= offset) {
        ++at;
    }
    if (count == 0 || (offset == length && boundary == QAccessible::CharBoundary)) {
        at = count;
    }
    switch (side) {
        case TextSide::At:
            return at < count ? item(at) : TextItem{length, length, QString()};
        case TextSide::Before:
            return at > 0 ? item(at - 1) : TextItem{0, 0, QString()};
        case TextSide::After:
            return at + 1 < count ? item(at + 1) : TextItem{length, length, QString()};
    }
    return {};
}

}  // namespace platform
