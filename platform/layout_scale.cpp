/*
 * Turns design coordinates into screen pixels through one shared factor, taken from the measured
 * height of the window font. Place and PlaceWindow send every coordinate through that factor, so
 * controls and windows keep their proportions to each other. Fonts are measured here, so the
 * application object must exist before the first call.
 */
#include "platform/layout_scale.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace platform {

namespace {

constexpr int kDesignTextHeight = 16;
constexpr int kCharacterHeight = 13;

}  // namespace

LayoutScale LayoutScale::ForFont(const QFont& font) {
    return LayoutScale(static_cast<double>(QFontMetrics(font).height()) / kDesignTextHeight);
}

int LayoutScale::operator()(int pixels) const {
    // Rounds to the nearest pixel, halves away from zero: at a text height of 20 the factor is
    // 1.25, and 10 becomes 12.5, then 13.
    return static_cast<int>(std::lround(pixels * factor_));
}

QFont WindowFont() {
    QFont font(QStringLiteral("System"));
    font.setPixelSize(kCharacterHeight);
    // Qt silently substitutes a missing family, so only the resolved name tells whether "System"
    // was found.
    if (QFontInfo(font).family().compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(kCharacterHeight);
        // The standard UI fonts run wider than "System" for their height; narrowed, the
        // texts fit the widths that the windows were designed for.
        font.setStretch(QFont::SemiCondensed);
    }
    return font;
}

const LayoutScale& WindowScale() {
    static const LayoutScale scale = LayoutScale::ForFont(WindowFont());
    return scale;
}

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(WindowScale().Rect(left, top, width, height));
}

void PlaceWindow(QWidget* window, QWidget* client, int left, int top, int client_width,
                 int client_height) {
    const LayoutScale& scale = WindowScale();
    client->setFixedSize(scale.Size(client_width, client_height));
    // The hint takes in the client's fixed size, so the client is sized first.
    if (client != window) {
        window->setFixedSize(window->sizeHint());
    }
    window->move(scale.Point(left, top));
}

}  // namespace platform
