// The about window "Info ...": the logo, the program's name, its version and the author
// credit on black. It has no window menu, no title-bar buttons and no icon of its own. It
// closes with a click on the picture or on one of the labels, with Escape, Enter or Space,
// and with the window manager's close request (which some window managers offer whatever
// the window asks for); other keys do nothing in it.
#pragma once

#include <QDialog>
#include <span>

#include "ui/control_table.h"

namespace ui {
class ClickableLabel;
}
class QKeyEvent;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Shows the window modally; returns when it is closed (always Rejected).
    int ShowModal();

    // The kinds of control of the window; none takes the focus, and each closes the window
    // when clicked.
    enum class Kind {
        Picture,      // the logo, unscaled at its top-left corner
        FilledLabel,  // white bold text, centred and broken at blanks, on its black rectangle
        Label,        // the same text drawn over the window's black
    };
    using Control = ui::ControlRow<TForm2, Kind, ui::ClickableLabel>;
    // The window's controls in drawing order: a later control lies over an earlier one.
    static std::span<const Control> Controls();

protected:
    // Escape, Enter and Space close the window; other keys have no effect.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Each click handler sends the window a close request, which ends its modal showing.
    void Image1Click();
    void Label1Click();
    void Label2Click();
    void Label3Click();

    ui::ClickableLabel* Image1;
    ui::ClickableLabel* Label1;
    ui::ClickableLabel* Label2;
    ui::ClickableLabel* Label3;
};

extern TForm2* Form2;
