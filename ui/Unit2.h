// The about window: the logo, the program name, its version and the author credit.
#pragma once

#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Shows the window modally; returns when it is closed.
    int ShowModal();
};

extern TForm2* Form2;
