#include "platform/text_bridge.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace platform {

namespace {

// Bytes 0x80 to 0x9F; the undefined ones (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t CharOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80];
    }
    return byte;
}

const std::unordered_map<char16_t, unsigned char>& ByteOfChar() {
    static const std::unordered_map<char16_t, unsigned char> table = [] {
        std::unordered_map<char16_t, unsigned char> t;
        for (int b = 0; b < 256; ++b) {
            t.emplace(CharOf(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
        }
        return t;
    }();
    return table;
}

// The position of the first line break (CR or LF) of the text, or -1.
qsizetype FirstLineBreak(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool IsStorable(QChar c) {
    return c != u'\0' && c != u'\x1A' && HasWindows1252Byte(c);
}

namespace {

// True when the edit from `before` to `after` brought a storable character: the part of
// `after` between what the two texts share at their start and at their end holds one.
bool BringsStorable(const QString& before, const QString& after) {
    qsizetype start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) {
        ++start;
    }
    qsizetype end = after.size();
    qsizetype end_before = before.size();
    while (end > start && end_before > start && before[end_before - 1] == after[end - 1]) {
        --end;
        --end_before;
    }
    for (qsizetype i = start; i < end; ++i) {
        if (IsStorable(after[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString ToQt(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        *out++ = QChar(CharOf(static_cast<unsigned char>(c)));
    }
    return text;
}

catalogue::Text FromQt(const QString& text) {
    catalogue::Text bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    const auto& table = ByteOfChar();
    for (QChar c : text) {
        const auto found = table.find(c.unicode());
        bytes.push_back(found == table.end() ? '?' : static_cast<char>(found->second));
    }
    return bytes;
}

bool HasWindows1252Byte(QChar c) {
    return ByteOfChar().count(c.unicode()) != 0;
}

QValidator::State Windows1252Validator::validate(QString& input, int& pos) const {
    // Only an insertion brings a line break, and the inserted text ends at the cursor: the
    // break and what follows it up to the cursor are taken out.
    for (qsizetype at = FirstLineBreak(input); at >= 0; at = FirstLineBreak(input)) {
        input.remove(at, std::max<qsizetype>(pos, at + 1) - at);
        pos = static_cast<int>(at);
    }
    // The characters that the file cannot hold are dropped, the cursor keeping its place
    // among those that stay.
    QString kept;
    kept.reserve(input.size());
    int kept_pos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (IsStorable(input[i])) {
            kept.append(input[i]);
        } else if (i < pos) {
            --kept_pos;
        }
    }
    if (kept.size() != input.size()) {
        // An edit that brought nothing but such characters is refused, so the field (its
        // selection included), its undo history and its change reaction stay as they were.
        if (!BringsStorable(last_accepted_, input)) {
            return Invalid;
        }
        input = kept;
        pos = kept_pos;
    }
    last_accepted_ = input;
    return Acceptable;
}

}  // namespace platform
