/*
 * Turns design pixels into screen pixels. The text scale sizes the window font, the measured
 * height of that font gives the layout factor, and the placing functions multiply positions and
 * sizes by it. A later change of the text scale leaves windows already placed as they are.
 */
#include "platform/layout_scale.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int kDesignTextHeight = 16;
constexpr int kCharacterHeight = 13;
// Room for a title bar and borders that the window system adds around a client area.
constexpr int kFrameAllowance = 40;

double g_text_scale = 1.0;
double g_point_text_scale = 1.0;

}  // namespace

void SetTextScale(double factor, double point_factor) {
    // Zero, negative and NaN factors fall back to 1.0, so both scales stay positive.
    g_text_scale = factor > 0 ? factor : 1.0;
    g_point_text_scale = point_factor > 0 ? point_factor : 1.0;
}

double TextScale() {
    return g_text_scale;
}

double PointTextScale() {
    return g_point_text_scale;
}

int TextPixels(int design_pixels) {
    return std::max(1, static_cast<int>(std::lround(design_pixels * g_text_scale)));
}

LayoutScale LayoutScale::ForFont(const QFont& font) {
    return LayoutScale(static_cast<double>(QFontMetrics(font).height()) / kDesignTextHeight);
}

int LayoutScale::operator()(int pixels) const {
    // Halves round away from zero: at a text height of 20 the factor is 1.25, and 10 pixels become
    // 12.5, then 13.
    return static_cast<int>(std::lround(pixels * factor_));
}

QFont WindowFont() {
    QFont font(QStringLiteral("System"));
    font.setPixelSize(TextPixels(kCharacterHeight));
    // Qt substitutes another font for a missing family without an error; QFontInfo names the one
    // really used.
    if (QFontInfo(font).family().compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(TextPixels(kCharacterHeight));
        // The standard UI fonts run wider than "System" for their height; narrowed, the
        // texts fit the widths that the windows were designed for.
        font.setStretch(QFont::SemiCondensed);
    }
    return font;
}

const LayoutScale& WindowScale() {
    // Measured again only when the text size changes.
    static LayoutScale scale;
    // No text scale is zero, so the first call always measures.
    static double measured_for = 0;
    if (measured_for != g_text_scale) {
        scale = LayoutScale::ForFont(WindowFont());
        measured_for = g_text_scale;
    }
    return scale;
}

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(WindowScale().Rect(left, top, width, height));
}

void PlaceWindow(QWidget* window, QWidget* client, int left, int top, int client_width,
                 int client_height) {
    const LayoutScale& scale = WindowScale();
    client->setFixedSize(scale.Size(client_width, client_height));
    if (client != window) {
        // The size hint takes in the client size fixed above, so that must come first.
        window->setFixedSize(window->sizeHint());
    }
    QPoint place = scale.Point(left, top);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize size = window->size();
        // right() is the last pixel inside, hence the + 1: with 1000 pixels from 0, a 300 wide
        // window asked for at 800 lands at 700. The outer max keeps the left edge visible when the
        // window is too wide.
        place.setX(
            std::max(available.left(), std::min(place.x(), available.right() + 1 - size.width())));
        place.setY(std::max(
            available.top(),
            std::min(place.y(), available.bottom() + 1 - size.height() - kFrameAllowance)));
    }
    window->move(place);
}

}  // namespace platform
