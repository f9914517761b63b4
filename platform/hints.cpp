#include "platform/hints.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QProxyStyle>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "platform/layout_scale.h"

namespace platform {

namespace {

class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay) {
            return kHintDelayMs;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

void InstallHints(QApplication& app) {
    // Over the style the application has, which takes it over.
    app.setStyle(new HintStyle(app.style()));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8 * PointTextScale());
    QToolTip::setFont(font);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 128));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
}

void SetHint(QWidget* widget, const QString& hint) {
    // A screen reader reads the hint too, also where a widget hides its tooltip.
    widget->setAccessibleDescription(hint);
    // A hint that looks like markup is escaped so that it shows as typed.
    widget->setToolTip(Qt::mightBeRichText(hint)
                           ? "<p style='white-space:pre'>" + hint.toHtmlEscaped() + "</p>"
                           : hint);
}

}  // namespace platform
