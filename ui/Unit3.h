// The version window "Infos sur les versions": a short version history of seven lines in a
// list where one line can be selected. Closed from its window menu (or the title bar's close
// button); Escape does nothing in it. Being created once and only hidden when closed, it
// keeps its place and its selected line between openings.
#pragma once

#include <QDialog>
#include <span>

#include "ui/control_table.h"

class QKeyEvent;
class QListView;
class QStringListModel;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // Shows the window modally; returns when it is closed (always Rejected).
    int ShowModal();

    // The kinds of control of the window: its one list.
    enum class Kind {
        History,  // the version lines, one selectable at a time, rows 16 pixels high
    };
    using Control = ui::ControlRow<TForm3, Kind, QListView>;
    static std::span<const Control> Controls();

protected:
    // Escape does not close the window; other keys go to the list as usual.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringListModel* lines_;
    QListView* ListBox1;
};

extern TForm3* Form3;
