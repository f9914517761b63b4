// The about window "Info ...": the logo, the program's name, its version and the author
// credit on black. It has no window menu, no title-bar buttons and no icon of its own. It
// closes with a click on the picture or on one of the labels, with Escape, Enter or Space,
// and with the window manager's close request (which some window managers offer whatever
// the window asks for); other keys do nothing in it.
#pragma once

#include <QDialog>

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
