/*
 * Turns the desktop's text size, dark and high-contrast settings into the fonts, colours, style
 * and focus ring of the whole application. FollowDesktopAppearance is the full path: on GNOME the
 * settings are read and reduced to an Appearance, elsewhere a default one is used, and
 * ApplyAppearance puts it in force. ApplyAppearance first fits the text scale to the screen, then
 * sets the font, the style, the palette and the follower of the focus, in that order. The style
 * and the ring take their band width from the shared text scale, so it has to be set before they
 * draw. What was applied is kept in one variable for later callers.
 */
#include "platform/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFocusFrame>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/layout_scale.h"

namespace platform {

void ReadGSettings(DesktopSettings& settings);  // appearance_gsettings.cpp

namespace {

// A desktop's text scaling factor is clamped to these two limits: a factor of 5 is taken as 3, one
// of 0.1 as 0.5.
constexpr double kSmallestTextScale = 0.5;
constexpr double kLargestTextScale = 3.0;
// The largest window's client area in design pixels (the search view's width, the about
// window's height): the text scale stops where it would no longer fit the screen.
constexpr int kLargestClientWidth = 618;
constexpr int kLargestClientHeight = 317;
// Room around a client area for the title bar, the borders and the desktop's own bars.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 80;
// How far a caption may be narrowed to stay whole, in percent of its font's width.
constexpr int kNarrowestStretch = 50;
// The portal is asked with a blocking call, so this is the longest that a silent portal can hold
// up the caller.
constexpr int kPortalTimeoutMs = 250;
constexpr double kDesignDotsPerInch = 96;

// Written by ApplyAppearance alone. Its text scale is the one that fitted the screen, which can be
// smaller than the one asked for.
Appearance g_applied;

bool EndsWith(const std::string& text, const std::string& end) {
    // The sizes are compared first because they are unsigned: with a text shorter than `end` the
    // subtraction would wrap round to a huge position, and compare() would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The relative luminance of a colour (WCAG 2).
double Luminance(const QColor& colour) {
    // Undoes the gamma encoding of one channel, given from 0 to 1. The three weights add up to 1,
    // so black gives 0 and white gives 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QPalette PaletteOf(const Colours& c) {
    QPalette palette;
    // Both groups get the same colours, so a window does not change its look when it loses the
    // activation.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, c.window);
        palette.setColor(group, QPalette::WindowText, c.window_text);
        palette.setColor(group, QPalette::Base, c.base);
        palette.setColor(group, QPalette::AlternateBase, c.base);
        palette.setColor(group, QPalette::Text, c.text);
        palette.setColor(group, QPalette::Button, c.button);
        palette.setColor(group, QPalette::ButtonText, c.button_text);
        palette.setColor(group, QPalette::Highlight, c.highlight);
        palette.setColor(group, QPalette::HighlightedText, c.highlighted_text);
        palette.setColor(group, QPalette::BrightText, c.text);
        palette.setColor(group, QPalette::PlaceholderText, c.boundary);
        palette.setColor(group, QPalette::Link, c.focus);
        palette.setColor(group, QPalette::Light, c.button.lighter(120));
        palette.setColor(group, QPalette::Midlight, c.button.lighter(110));
        palette.setColor(group, QPalette::Mid, c.boundary);
        palette.setColor(group, QPalette::Dark, c.boundary);
        palette.setColor(group, QPalette::Shadow, c.boundary.darker(150));
    }
    // Nothing of the program is disabled; Qt's own dialogs would show disabled texts muted.
    palette.setColor(QPalette::Disabled, QPalette::Window, c.window);
    palette.setColor(QPalette::Disabled, QPalette::Base, c.window);
    palette.setColor(QPalette::Disabled, QPalette::Button, c.button);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, c.boundary);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.boundary);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, c.base);
    return palette;
}

// `font`, narrowed where needed so that `text` (on one line) is at most `width` wide.
QFont FittedFont(const QFont& font, const QString& text, qreal width) {
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    if (shown.isEmpty() || width <= 0 || QFontMetricsF(font).horizontalAdvance(shown) <= width) {
        return font;
    }
    // A stretch of 0 means that the font has none set, which counts as the normal 100 percent.
    const int base = font.stretch() > 0 ? font.stretch() : 100;
    QFont narrowed = font;
    int stretch = base;
    while (stretch > kNarrowestStretch) {
        const qreal advance = QFontMetricsF(narrowed).horizontalAdvance(shown);
        if (advance <= width) {
            break;
        }
        // Scales the stretch by how far the text overshoots, then measures again, as glyph widths
        // do not shrink exactly in proportion. For 150 pixels and a text 200 wide at 100, the next
        // stretch is 75; if that still measures 152, it is 74. Taking at least 1 off each time
        // makes the loop end. At the narrowest stretch it stops even if the text is still too
        // wide, so callers cannot count on a fit.
        const int next = static_cast<int>(std::floor(stretch * width / advance));
        stretch = std::max(kNarrowestStretch, std::min(stretch - 1, next));
        narrowed.setStretch(stretch);
    }
    return narrowed;
}

// Fusion, with a boundary of 3:1 or more around every control, captions kept whole, and the
// focus ring's place and shape.
class AppearanceStyle : public QProxyStyle {
public:
    // The proxy takes ownership of `base`. The colours and the palette are copies, replaced
    // together through Use().
    AppearanceStyle(QStyle* base, const Colours& colours, const QPalette& palette)
        : QProxyStyle(base), colours_(colours), palette_(palette) {}

    QPalette standardPalette() const override { return palette_; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Only item focus rectangles are drawn here, and the base style's own drawing is skipped
        // for them. Other focus rectangles go on to the base style.
        if (element == PE_FrameFocusRect && option->state.testFlag(State_Item)) {
            // The current row or cell of a list or the grid: a band 2 pixels wide inside it,
            // in the selected text's colour on a selected item, the focus colour elsewhere.
            painter->save();
            const int width = FocusRingWidth();
            const QColor colour = option->state.testFlag(State_Selected)
                                      ? option->palette.color(QPalette::HighlightedText)
                                      : colours_.focus;
            const QRect rect = option->rect;
            painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), width), colour);
            // QRect's bottom() is the last row inside the rectangle, hence the 1 added: with top
            // 0, height 20 and a band of 2, bottom() is 19 and the band starts at 18, filling rows
            // 18 and 19. The right edge below works the same way.
            painter->fillRect(QRect(rect.left(), rect.bottom() + 1 - width, rect.width(), width),
                              colour);
            painter->fillRect(QRect(rect.left(), rect.top(), width, rect.height()), colour);
            painter->fillRect(QRect(rect.right() + 1 - width, rect.top(), width, rect.height()),
                              colour);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        switch (element) {
            case PE_FrameLineEdit:
            case PE_PanelButtonCommand:
                // Drawn after the base style, so that the boundary lies over the base style's own,
                // fainter edge.
                Outline(painter, option->rect);
                break;
            default:
                break;
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem) {
            // Items that wrap are left alone, since they may use several lines, and FittedFont
            // measures the text as one.
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
                item && item->features.testFlag(QStyleOptionViewItem::HasDisplay) &&
                !item->features.testFlag(QStyleOptionViewItem::WrapText)) {
                QStyleOptionViewItem fitted(*item);
                // The text is drawn inside a margin on both sides, so the room for it is smaller
                // than its rectangle: 100 pixels with a margin of 3 leave 94. The widget here is
                // the view and not a focus frame, so pixelMetric() answers with the base style's
                // margin, not the ring's width.
                const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
                const QRect text_rect = proxy()->subElementRect(SE_ItemViewItemText, item, widget);
                fitted.font = FittedFont(item->font, item->text, text_rect.width() - 2 * margin);
                // The option carries its metrics apart from its font, so both must be changed;
                // with the old metrics the text would be measured at its full width and could be
                // cut short with an ellipsis.
                fitted.fontMetrics = QFontMetrics(fitted.font);
                QProxyStyle::drawControl(element, &fitted, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_ShapedFrame) {
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
                frame && frame->frameShape != QFrame::NoFrame) {
                Outline(painter, option->rect);
            }
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox) {
            Outline(painter, option->rect);
        }
    }

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                      bool enabled, const QString& text, QPalette::ColorRole role) const override {
        // Text of several lines goes through unchanged: FittedFont would measure it as one long
        // line and narrow it without need.
        if (flags & Qt::TextWordWrap || text.contains(QLatin1Char('\n'))) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, role);
            return;
        }
        const QFont fitted = FittedFont(painter->font(), text, rect.width());
        if (fitted == painter->font()) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, role);
            return;
        }
        painter->save();
        painter->setFont(fitted);
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, role);
        painter->restore();
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // QFocusFrame sizes itself by these margins, so the ring reaches exactly its own width
        // beyond the control on each side. Other widgets keep the base style's margins.
        if ((metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) &&
            IsRing(option, widget)) {
            return FocusRingWidth();
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_FocusFrame_AboveWidget && IsRing(option, widget)) {
            return 1;
        }
        // Cuts the middle out of the ring. Around a control of 100 by 30 with a width of 2, the
        // frame is 104 by 34 and the inner 100 by 30 is taken away. The ring lies above the
        // control and paints its whole rectangle, so without this mask it would hide the control.
        if (hint == SH_FocusFrame_Mask && IsRing(option, widget) && option) {
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(data)) {
                const int width = FocusRingWidth();
                mask->region = QRegion(option->rect) -
                               QRegion(option->rect.adjusted(width, width, -width, -width));
                return 1;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    // Changes the colours in place, so that applying an appearance again does not stack a second
    // proxy on the first. It repaints nothing itself.
    void Use(const Colours& colours, const QPalette& palette) {
        colours_ = colours;
        palette_ = palette;
    }

private:
    static bool IsRing(const QStyleOption* option, const QWidget* widget) {
        // The frame may be named by the widget or by the option's style object, and either is
        // enough. Both pointers may be null.
        return qobject_cast<const QFocusFrame*>(widget) ||
               (option && qobject_cast<const QFocusFrame*>(option->styleObject));
    }

    void Outline(QPainter* painter, const QRect& rect) const {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(colours_.boundary, 1));
        painter->setBrush(Qt::NoBrush);
        // With a pen 1 pixel wide, drawRect() covers one pixel more than the rectangle's width and
        // height, so both are reduced by 1: a 10 by 10 control gets its line on pixels 0 to 9,
        // inside its own area.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    Colours colours_;
    QPalette palette_;
};

// The appearance's style among `style` and the styles it stands over, or nullptr.
AppearanceStyle* AppearanceStyleOf(QStyle* style) {
    // Walks down through the base styles and ends at the first one that is not a proxy. The
    // dynamic_cast is needed because AppearanceStyle has no Q_OBJECT macro, so qobject_cast could
    // not tell it from other proxies.
    while (style) {
        if (auto* found = dynamic_cast<AppearanceStyle*>(style)) {
            return found;
        }
        auto* proxy = qobject_cast<QProxyStyle*>(style);
        style = proxy ? proxy->baseStyle() : nullptr;
    }
    return nullptr;
}

// The ring around the control that has the focus: a band of the focus colour just outside
// the control, shaped by the style's mask so that it covers nothing else.
class FocusRing : public QFocusFrame {
public:
    FocusRing(QWidget* parent, QColor colour) : QFocusFrame(parent), colour_(colour) {
        setObjectName(QStringLiteral("focus_ring"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

// The control that a focused widget stands for: an editable combo box for its edit part,
// and none for a window or a pop-up list.
QWidget* RingedControl(QWidget* focused) {
    if (!focused || focused->isWindow() || focused->window()->windowType() == Qt::Popup) {
        return nullptr;
    }
    QWidget* control = focused;
    // Climbs for as long as the parent hands its focus to this very child, which makes the parent
    // the control the user sees. It stops below the window, so the result is not a window and has
    // a parent.
    while (control->parentWidget() && !control->parentWidget()->isWindow() &&
           control->parentWidget()->focusProxy() == control) {
        control = control->parentWidget();
    }
    return control;
}

// Keeps the ring on the focused control.
class FocusRingFollower : public QObject {
public:
    FocusRingFollower(QApplication& app, QColor colour) : QObject(&app), colour_(colour) {
        // Passing `this` as the context ends the connection when the follower is deleted, so the
        // lambda cannot run on a follower that is gone.
        connect(&app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { Follow(now); });
    }

private:
    void Follow(QWidget* focused) {
        QWidget* control = RingedControl(focused);
        if (!control) {
            if (ring_) {
                // Without a widget to surround, the frame hides itself; it is kept for the next
                // control.
                ring_->setWidget(nullptr);
            }
            return;
        }
        if (!ring_) {
            // Made when a control first needs it. The ring is a child widget and can be destroyed
            // with its parent; the QPointer then turns null, and the next change of focus makes a
            // new one.
            ring_ = new FocusRing(control->parentWidget(), colour_);
        }
        // The ring lets go of a control that is destroyed.
        ring_->setWidget(control);
        ring_->show();
    }

    QColor colour_;
    QPointer<FocusRing> ring_;
};

// The portal's color-scheme, when a portal is running on the session bus.
std::optional<unsigned> ReadPortalColourScheme() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a bus, asking for one would start one.
    if (!(address && *address) &&
        !(runtime && *runtime && QFileInfo::exists(QDir(runtime).filePath("bus")))) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A portal that is not running is not started for this question: the call then gives an error
    // reply, which counts as no answer.
    call.setAutoStartService(false);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    QVariant value = reply.arguments().first();
    // Read answers a variant in a variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    // A reply that cannot be read as a number also counts as no answer, not as scheme 0.
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}

}  // namespace

Appearance AppearanceOf(const DesktopSettings& settings) {
    Appearance appearance;
    const std::string theme = settings.gtk_theme.value_or(std::string());
    // The portal's answer outranks the other settings unless it is 0, which states no preference.
    // So 1 gives dark, and 2 gives light even if the theme's name ends in "-dark"; with 0 or no
    // portal, the colour scheme and the theme's name decide.
    if (settings.portal_color_scheme && *settings.portal_color_scheme != 0) {
        appearance.dark = *settings.portal_color_scheme == 1;
    } else {
        appearance.dark = settings.color_scheme == std::string("prefer-dark") ||
                          EndsWith(theme, "-dark") || theme == "HighContrastInverse";
    }
    appearance.high_contrast = settings.high_contrast.value_or(false) || theme == "HighContrast" ||
                               theme == "HighContrastInverse";
    // std::clamp would let a NaN through, so a factor that is not finite is ignored and the
    // default scale stays.
    if (settings.text_scaling_factor && std::isfinite(*settings.text_scaling_factor)) {
        appearance.text_scale =
            std::clamp(*settings.text_scaling_factor, kSmallestTextScale, kLargestTextScale);
    }
    return appearance;
}

bool OnGnomeDesktop() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) {
        return false;
    }
    // The variable is a list split by colons, and one entry must match as a whole: "ubuntu:GNOME"
    // counts, "GNOME-Classic" alone does not.
    for (const QString& desktop : QString::fromLocal8Bit(desktops).split(QLatin1Char(':'))) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

DesktopSettings ReadDesktopSettings() {
    DesktopSettings settings;
    ReadGSettings(settings);
    settings.portal_color_scheme = ReadPortalColourScheme();
    return settings;
}

Colours ColoursOf(const Appearance& appearance) {
    // The case of both flags must come first, or the next test would give a dark high-contrast
    // desktop the light colours. The values in each list are matched to the fields of Colours by
    // position alone, so a change of the field order there must be made in all four lists.
    if (appearance.high_contrast && appearance.dark) {
        return {Qt::black, Qt::white, Qt::black, Qt::white, Qt::black,
                Qt::white, Qt::white, Qt::black, Qt::white, QColor(0xff, 0xd7, 0x00)};
    }
    if (appearance.high_contrast) {
        return {Qt::white, Qt::black, Qt::white, Qt::black, Qt::white,
                Qt::black, Qt::black, Qt::white, Qt::black, QColor(0x1a, 0x5f, 0xb4)};
    }
    if (appearance.dark) {
        return {QColor(0x2e, 0x2e, 0x2e), Qt::white,
                QColor(0x1e, 0x1e, 0x1e), Qt::white,
                QColor(0x3a, 0x3a, 0x3a), Qt::white,
                QColor(0x1a, 0x5f, 0xb4), Qt::white,
                QColor(0x94, 0x94, 0x94), QColor(0x78, 0xae, 0xed)};
    }
    return {QColor(0xef, 0xef, 0xef),
            Qt::black,
            Qt::white,
            Qt::black,
            QColor(0xef, 0xef, 0xef),
            Qt::black,
            QColor(0x1a, 0x5f, 0xb4),
            Qt::white,
            QColor(0x6e, 0x6e, 0x6e),
            QColor(0x1a, 0x5f, 0xb4)};
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int FocusRingWidth() {
    // The ring grows with the text but is never thinner than 2 pixels: a scale of 1.5 gives 3, 3.0
    // gives 6 and 0.5 still gives 2.
    return std::max(2, static_cast<int>(std::lround(2 * TextScale())));
}

void ApplyAppearance(QApplication& app, const Appearance& appearance) {
    g_applied = appearance;
    double scale = appearance.text_scale;
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && scale > 1.0) {
        // Measured at the default size, the largest window must still fit at this one.
        const QSize available = screen->availableGeometry().size();
        const double base = LayoutScale::ForFont(WindowFont()).Factor();
        // The tighter direction decides. With 1280 by 720 available and a base factor of 1, the
        // width allows 1264 / 618 = 2.05 and the height 640 / 317 = 2.02, so a scale of 3 becomes
        // 2.02. A screen too small even for the normal size leaves the scale at 1, and scales up
        // to 1 skip this step.
        const double fits =
            std::min((available.width() - kFrameWidth) / (kLargestClientWidth * base),
                     (available.height() - kFrameHeight) / (kLargestClientHeight * base));
        scale = std::max(1.0, std::min(scale, fits));
    }
    g_applied.text_scale = scale;
    // On X a GNOME desktop raises the logical resolution with the text size (Xft.dpi), so
    // that fonts sized in points have grown already; they grow only by what remains.
    double point_scale = scale;
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && scale > 1.0) {
        const double resolution = screen->logicalDotsPerInchY() / kDesignDotsPerInch;
        // At a scale of 1.5 and 144 dots per inch the resolution has done all of it, and points
        // stay as they are; at 120 they still grow by 1.5 / 1.25 = 1.2. Neither a low resolution
        // nor one above the scale changes the points the other way.
        point_scale = std::max(1.0, scale / std::max(1.0, resolution));
    }
    SetTextScale(scale, point_scale);
    // The application's font as the platform gave it, scaled from there each time.
    static const QFont platform_font = QApplication::font();
    QFont font = platform_font;
    // A font sized in points has a pixel size of -1, so this tells which of the two sizes is in
    // use.
    if (font.pixelSize() > 0) {
        font.setPixelSize(TextPixels(font.pixelSize()));
    } else {
        font.setPointSizeF(font.pointSizeF() * point_scale);
    }
    QApplication::setFont(font);
    const Colours colours = ColoursOf(g_applied);
    const QPalette palette = PaletteOf(colours);
    if (AppearanceStyle* style = AppearanceStyleOf(app.style())) {
        style->Use(colours, palette);
    } else {
        // The style in use becomes the base of the new one, which then owns it, and the
        // application owns the new one.
        app.setStyle(new AppearanceStyle(app.style(), colours, palette));
    }
    QApplication::setPalette(palette);
    static QPointer<FocusRingFollower> follower;
    // The ring's colour is fixed when the follower is made, so a new appearance needs a new
    // follower; the old one goes first, so that two never answer the same change of focus.
    // Deleting the null pointer of the first call does nothing.
    delete follower;
    follower = new FocusRingFollower(app, colours.focus);
}

void FollowDesktopAppearance(QApplication& app) {
    ApplyAppearance(app, OnGnomeDesktop() ? AppearanceOf(ReadDesktopSettings()) : Appearance{});
}

const Appearance& AppliedAppearance() {
    // A reference to the shared state, not a copy: what it shows changes with the next
    // ApplyAppearance.
    return g_applied;
}

}  // namespace platform
