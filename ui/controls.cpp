/*
 * Makes push buttons, settles which of them Enter runs, words the count caption and chains the Tab
 * order. MakeButton leaves a button auto-default; FixDefaultButton later takes that away, sets the
 * one default and puts an event filter on the other buttons. It works on the buttons it finds at
 * that moment, so it must run after they are made.
 */
#include "ui/controls.h"

#include <QKeyEvent>
#include <QPushButton>

#include "platform/keyboard.h"

namespace ui {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(true);
    return button;
}

namespace {

// Runs a button that is not the default on Enter while it has the focus.
class EnterRunsButton : public QObject {
public:
    // The button is the filter's parent, so the filter is deleted along with it.
    explicit EnterRunsButton(QPushButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, which would fail the test for no
        // modifiers below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            button_->click();
            return true;
        }
        return false;
    }

private:
    QPushButton* button_;
};

}  // namespace

void FixDefaultButton(QWidget* window, QPushButton* main_default) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // findChildren also goes down into child dialogs, whose buttons belong to a window of
        // their own.
        if (button->window() != window) {
            continue;
        }
        // A button that is no auto-default one never takes the default with the focus.
        button->setAutoDefault(false);
        button->setDefault(button == main_default);
        if (button != main_default) {
            button->setProperty(platform::kRunsItselfOnEnter, true);
            new EnterRunsButton(button);
        }
    }
}

QString CountCaption() {
    return QStringLiteral("Nombre de titres : ");
}

QString CountCaption(std::size_t count) {
    return CountCaption() + QString::number(count);
}

void SetTabOrder(std::span<QWidget* const> controls) {
    QWidget* before = nullptr;
    for (QWidget* control : controls) {
        if (before) {
            QWidget::setTabOrder(before, control);
        }
        before = control;
    }
}

}  // namespace ui
