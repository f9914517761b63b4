// The modal box behind every message of the program: an icon, a plain-text message
// word-wrapped within half the screen's width, and its buttons, centred on the screen.
// Enter presses the button that has the focus (the default button when the box opens),
// Escape the cancel button, and an access letter, with or without Alt, its button. Closing
// the box from its window menu ends it with Answer::Closed; a box that the program's quit
// ends before the user has answered it gives Answer::No, so that no command goes on unasked.
// A window manager that offers to minimize it anyway finds it restored at once. A screen
// reader meets it as an alert, announced when it is shown: its caption is the alert's name
// and its message the alert's description; the message's own label says that it labels the
// box, so that a screen reader reads the message once (through the interfaces that
// InstallAccessibility, accessibility.h, puts in place).
#pragma once

#include <QDialog>
#include <QStyle>
#include <vector>

#include "platform/message_boxes.h"

class QAccessibleInterface;
class QHBoxLayout;
class QPushButton;

namespace platform {

// Returns the accessible interface of a box (an alert) or of its message (a static text that
// labels the box), or nullptr for any other object: Qt's own for a dialog is a window of the
// dialog role, which a screen reader does not announce. A factory of the kind that
// QAccessible::installFactory takes; InstallAccessibility installs it. Raises nothing.
QAccessibleInterface* BoxInterfaceOf(const QString& class_name, QObject* object);

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    struct Button {
        QString caption;  // "&" marks the access letter
        Answer answer;
    };

    // `buttons` in their order; `default_index` is pressed by Enter, `escape_index` by Escape.
    MessageDialog(const QString& caption, QStyle::StandardPixmap icon, const QString& text,
                  std::vector<Button> buttons, int default_index, int escape_index,
                  QWidget* parent = nullptr);

    // Shows the box modally and returns how it was ended.
    Answer Run();

    QPushButton* ButtonAt(int index) const { return push_buttons_.at(static_cast<size_t>(index)); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // The row of the buttons, centred, with the default button focused. Raises nothing.
    QHBoxLayout* MakeButtonRow(int default_index);
    // One button of the row, ending the box with its answer when pressed. Raises nothing.
    QPushButton* MakeAnswerButton(const Button& button);

    std::vector<Button> buttons_;
    std::vector<QPushButton*> push_buttons_;
    int escape_index_;
    Answer answer_ = Answer::Closed;
};

}  // namespace platform
