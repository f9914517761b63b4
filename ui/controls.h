// The controls that every window makes the same way: plain-text labels, push buttons, and
// the caption of a count label, and the Tab order. Each window's table of controls
// (control_table.h) gives their places and hints.
#pragma once

#include <QLabel>
#include <QString>
#include <cstddef>
#include <span>

class QPushButton;
class QWidget;

namespace ui {

// A label of kind `Label` (QLabel or a class derived from it) named `name`, showing `text`
// as plain text, aligned by `align` and to the top. Raises nothing.
template <typename Label = QLabel>
Label* MakeLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment align) {
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align | Qt::AlignTop);
    label->setText(text);
    return label;
}

// A push button named `name` showing `text`; Enter on it when it has the focus runs it.
// Raises nothing.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text);

// Makes `main_default` the one default button of `window`, for good: the button that Enter
// in any other control of the window runs, and the one a screen reader reads as the default.
// Every other button of the window runs itself on Enter while it has the focus, without
// becoming the default: Qt would move the default with the focus without telling a screen
// reader (which then reads the last button that had the focus), and in a window that is no
// dialog would not give it back. Call it once the window's buttons are made. Raises nothing.
void FixDefaultButton(QWidget* window, QPushButton* main_default);

// Puts the controls in this order on Tab, each after the one before it. Raises nothing.
void SetTabOrder(std::span<QWidget* const> controls);

// The caption of a count label: "Nombre de titres : " and the number in decimal; without an
// argument, the caption before anything has been counted, with no number. Raises nothing.
QString CountCaption();
QString CountCaption(std::size_t count);

}  // namespace ui
