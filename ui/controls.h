// The controls that every window makes the same way: plain-text labels, push buttons, and
// the caption of a count label. Each window sets the geometry, hint and font of its own.
#pragma once

#include <QLabel>
#include <QString>
#include <cstddef>
#include <initializer_list>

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

// Keeps one default button in `window`, the one that Enter runs, and tells a screen reader
// each change of it: the focused button while one of the window's buttons has the focus,
// `main_default` while another control of the window has it. Qt moves the default with the
// focus without telling it, and in a window that is no dialog does not give it back to
// `main_default`. Raises nothing.
void KeepDefaultButton(QWidget* window, QPushButton* main_default);

// Puts the controls in this order on Tab, each after the one before it. Raises nothing.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// The caption of a count label: "Nombre de titres : " and the number in decimal; without an
// argument, the caption before anything has been counted, with no number. Raises nothing.
QString CountCaption();
QString CountCaption(std::size_t count);

}  // namespace ui
