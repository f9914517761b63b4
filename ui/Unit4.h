// The search view: criteria, accumulated results and the result grid.
#pragma once

#include <QDialog>

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // Shows the window modally; returns when it is closed.
    int ShowModal();
};

extern TForm4* Form4;
