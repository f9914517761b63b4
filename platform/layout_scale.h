// Layout scaling. Every window is laid out in pixels for a window font whose text is 16
// pixels high; with the real font's text height h, positions and sizes are scaled by
// h / 16. The window font is "System" at a character height of 13 pixels, or, where no
// "System" font exists, the standard UI font at that height, semi-condensed to the
// proportions of "System". The desktop's text size multiplies every font's design size
// (SetTextScale), and so, through the window font's text height, every window.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

class LayoutScale {
public:
    explicit LayoutScale(double factor = 1.0) : factor_(factor) {}

    // The scale for a window font: its text height over 16.
    static LayoutScale ForFont(const QFont& font);

    double Factor() const { return factor_; }
    int operator()(int pixels) const;
    QPoint Point(int left, int top) const { return {(*this)(left), (*this)(top)}; }
    QSize Size(int width, int height) const { return {(*this)(width), (*this)(height)}; }
    QRect Rect(int left, int top, int width, int height) const {
        return {Point(left, top), Size(width, height)};
    }

private:
    double factor_;
};

// Sets the factor of the desktop's text size for fonts sized in pixels and for fonts sized in
// points (these may already grow with the screen's logical resolution, which some desktops
// raise with the text size); call before any window font is asked for. Raises nothing.
void SetTextScale(double factor, double point_factor);
double TextScale();
double PointTextScale();

// A font size of `design_pixels` at the desktop's text size, at least 1.
int TextPixels(int design_pixels);

// The window font: "System" with a character height of 13 pixels, or the standard UI font,
// at the desktop's text size.
QFont WindowFont();

// The scale of the window font.
const LayoutScale& WindowScale();

// Places a control at its design rectangle, scaled.
void Place(QWidget* control, int left, int top, int width, int height);

// Puts a top-level window at its design screen position and gives it a fixed client area
// of the design size, both scaled; where the window would reach past the screen's
// available area it is moved back onto it, up and to the left. `client` is the widget that is the
// client area (the window itself, or the central widget of a main window).
void PlaceWindow(QWidget* window, QWidget* client, int left, int top, int client_width,
                 int client_height);

}  // namespace platform
