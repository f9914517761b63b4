#include "ui/controls.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QPushButton>
#include <memory>

namespace ui {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(true);
    return button;
}

void KeepDefaultButton(QWidget* window, QPushButton* main_default) {
    // The default state each button was last told to have.
    auto told = std::make_shared<QHash<QPushButton*, bool>>();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->window() == window) {
            told->insert(button, button->isDefault());
        }
    }
    main_default->setDefault(true);
    QObject::connect(qApp, &QApplication::focusChanged, window,
                     [window, main_default, told](QWidget*, QWidget* now) {
                         if (!now || now->window() != window) {
                             return;
                         }
                         auto* focused = qobject_cast<QPushButton*>(now);
                         QPushButton* target =
                             focused && told->contains(focused) && focused->autoDefault()
                                 ? focused
                                 : main_default;
                         for (auto it = told->begin(); it != told->end(); ++it) {
                             QPushButton* button = it.key();
                             const bool is_default = button == target;
                             button->setDefault(is_default);
                             if (it.value() != is_default) {
                                 it.value() = is_default;
                                 QAccessible::State changed;
                                 changed.defaultButton = true;
                                 QAccessibleStateChangeEvent event(button, changed);
                                 QAccessible::updateAccessibility(&event);
                             }
                         }
                     });
}

QString CountCaption() {
    return QStringLiteral("Nombre de titres : ");
}

QString CountCaption(std::size_t count) {
    return CountCaption() + QString::number(count);
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* before = nullptr;
    for (QWidget* control : controls) {
        if (before) {
            QWidget::setTabOrder(before, control);
        }
        before = control;
    }
}

}  // namespace ui
