// The about window "Info ...": the logo, the program's name, its version and the author
// credit on black. It has no window menu, no title-bar buttons and no icon of its own; a
// click on the picture or on one of the labels is its only way to close, and keys do nothing
// in it (neither Escape nor the window manager's close request closes it).
#pragma once

#include <QDialog>

namespace ui {
class ClickableLabel;
}
class QCloseEvent;
class QKeyEvent;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Shows the window modally; returns when a click has closed it (always Rejected).
    int ShowModal();

protected:
    // Refuses every close request but the click handlers' own.
    void closeEvent(QCloseEvent* event) override;
    // Escape, Enter and every other key have no effect here.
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
