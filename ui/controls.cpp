/*
 * Makes buttons and count captions, and chains controls into a tab order.
 */
#include "ui/controls.h"

#include <QPushButton>

namespace ui {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(true);
    return button;
}

QString CountCaption() {
    return QStringLiteral("Nombre de titres : ");
}

QString CountCaption(std::size_t count) {
    return CountCaption() + QString::number(count);
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    // Three controls give two links, first to second and second to third; a list of one or none
    // gives no link.
    QWidget* before = nullptr;
    for (QWidget* control : controls) {
        if (before) {
            QWidget::setTabOrder(before, control);
        }
        before = control;
    }
}

}  // namespace ui
