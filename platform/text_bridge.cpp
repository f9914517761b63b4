#include "platform/text_bridge.h"

#include <algorithm>
#include <unordered_map>

#include "catalogue/windows1252.h"

namespace platform {

namespace {

char16_t CharOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return catalogue::kWindows1252High[byte - 0x80];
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
    for (QChar c : input) {
        if (c == u'\0' || c == u'\x1A' || !HasWindows1252Byte(c)) {
            return Invalid;
        }
    }
    return Acceptable;
}

}  // namespace platform
