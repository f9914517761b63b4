// The version window: a short version history.
#pragma once

#include <QDialog>

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // Shows the window modally; returns when it is closed.
    int ShowModal();
};

extern TForm3* Form3;
