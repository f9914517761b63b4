// The desktop's appearance, followed once at start: its dark preference, its high-contrast
// setting and its text size.
//
// On a GNOME desktop (XDG_CURRENT_DESKTOP names GNOME) the settings are read from GSettings
// (org.gnome.desktop.interface color-scheme, gtk-theme and text-scaling-factor,
// org.gnome.desktop.a11y.interface high-contrast) and, when a desktop portal is already
// running, from its org.freedesktop.appearance color-scheme, which then decides the dark
// preference. Elsewhere nothing is read: the light look at the default size.
//
// Applied, the appearance gives the application its palette (light, dark, high-contrast
// light or high-contrast dark: every text at least 4.5:1 against its background, every
// control's boundary at least 3:1 against what lies around it), a style that draws those
// boundaries and keeps single-line captions whole by narrowing their font where they would
// not fit, a focus ring 2 pixels wide or more around the control that has the keyboard
// focus, at least 3:1 against what it covers, and the text size: every window font, and so
// every window (layout_scale.h), grows with the desktop's text-scaling factor, as far as the
// largest window still fits the screen.
#pragma once

#include <QColor>
#include <optional>
#include <string>

class QApplication;

namespace platform {

// The settings as the desktop gives them; an absent value was not given (no such schema,
// key or portal).
struct DesktopSettings {
    std::optional<std::string> color_scheme;      // "default", "prefer-dark", "prefer-light"
    std::optional<std::string> gtk_theme;         // "Adwaita", "Adwaita-dark", "HighContrast", ...
    std::optional<bool> high_contrast;            // org.gnome.desktop.a11y.interface
    std::optional<double> text_scaling_factor;    // 1.0 is the default size
    std::optional<unsigned> portal_color_scheme;  // 0 no preference, 1 dark, 2 light
};

struct Appearance {
    bool dark = false;
    bool high_contrast = false;
    double text_scale = 1.0;
    bool operator==(const Appearance&) const = default;
};

// What the settings ask for: dark when the portal prefers dark, or (without a portal's
// preference) when color-scheme is "prefer-dark" or the GTK theme is a dark one; high
// contrast when the accessibility setting is on or the GTK theme is a high-contrast one; the
// text scale from text-scaling-factor, kept within 0.5 to 3 (1 when absent or not a
// number). Raises nothing.
Appearance AppearanceOf(const DesktopSettings& settings);

// True when XDG_CURRENT_DESKTOP names GNOME among its desktops. Raises nothing.
bool OnGnomeDesktop();

// Reads the settings above from GSettings and the portal (a portal that is not running is
// not started; it is given 250 ms to answer). Raises nothing: what cannot be read is absent.
DesktopSettings ReadDesktopSettings();

// The colours of an appearance.
struct Colours {
    QColor window;       // window background
    QColor window_text;  // labels on it
    QColor base;         // inside fields, lists and the grid
    QColor text;         // their text
    QColor button;       // button face
    QColor button_text;
    QColor highlight;  // a selected item
    QColor highlighted_text;
    QColor boundary;  // the outline of every control
    QColor focus;     // the focus ring
};
Colours ColoursOf(const Appearance& appearance);

// The contrast ratio of two colours (WCAG 2: from 1 to 21). Raises nothing.
double ContrastRatio(const QColor& a, const QColor& b);

// The width of the focus ring in pixels at the window scale, never less than 2.
int FocusRingWidth();

// Gives `app` the appearance: text scale, fonts, palette, style and focus ring. Call once,
// after the application object exists and before any window is made. Raises nothing.
void ApplyAppearance(QApplication& app, const Appearance& appearance);

// The desktop's appearance (read only on GNOME) applied to `app`. Raises nothing.
void FollowDesktopAppearance(QApplication& app);

// The appearance that was applied (the default one before ApplyAppearance).
const Appearance& AppliedAppearance();

}  // namespace platform
