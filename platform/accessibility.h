// What a screen reader reads of the program beyond the controls' own texts.
//
// Over AT-SPI, Qt names a combo box after its current text whatever name it is given, so a
// screen reader speaks a combo box by its label relation (the label's buddy); every other
// control is spoken by its accessible name. A field labelled here carries both.
//
// The program's single-line edits (also the edit parts of its combo boxes) and its combo
// boxes are read through accessible interfaces of the program's own (InstallAccessibility;
// what Qt does in their place, per Qt version: platform/README.md):
// an edit answers the character, word, sentence and line queries of a screen reader in
// bounded time and reports its text as one run of attributes, so that it is read whole; a
// drop-down list that cannot be typed into reports its chosen item as its text, so that its
// value is read with it; an editable combo box's edit part is labelled by the combo box's
// label and named by nothing else, so that an empty one reads as empty. Text that an
// assistive tool sets in an edit goes in as a paste does, through the field's own checks.
//
// Announce() speaks the outcome of a command: a screen reader presents a notification that
// appears, and announcing shows the window's notification object with the new message. The
// notification object is a window of its own that never reaches the screen, so that it is
// spoken alone, not after the texts of the dialog it belongs to.
#pragma once

#include <QList>
#include <QString>

class QAbstractItemView;
class QLabel;
class QWidget;

namespace platform {

// Installs the program's accessible interfaces, in one factory: those above for every
// QLineEdit, every QComboBox and the notification objects, and those of the message boxes
// (BoxInterfaceOf, message_dialog.h). Call it once, before any control is made (a screen
// reader's view of a control is made once, with the interfaces installed at that moment):
// the application's set-up does (app::SetUpApplication), and so does every test that reads
// what a screen reader reads. Later calls do nothing. Raises nothing.
void InstallAccessibility();

// Keeps the program to one presence on the accessibility bus, Qt's own: the GTK 3 platform
// theme that Qt loads on a GNOME desktop initialises GTK, whose accessibility bridge would
// register the process a second time, as an application with no windows that screen readers
// and other assistive tools then wait on. Call before the application object is made.
// Raises nothing.
void KeepGtkAccessibilityBridgeOut();

// Makes `label` the label of `field`: the label's buddy, and the label's text the accessible
// name of the field; a drop-down list that cannot be typed into announces the item chosen
// with the keys while it is closed. Raises nothing.
void LabelField(QLabel* label, QWidget* field);

// Has a screen reader read every one of `labels` when it presents `window`, a window where
// nothing takes the focus: a screen reader presents such a window by its title and by its
// labels of three words or more, so the window is described by all the labels' texts in
// order, and each label is related to the window so that it is not read a second time.
// Raises nothing.
void DescribeByLabels(QWidget* window, const QList<QLabel*>& labels);

// Has a screen reader read the current item of `view` (a list's row, a table's cell with its
// column's name) each time the view takes the focus, after the view itself. Raises nothing.
void ReadCurrentItemOnFocus(QAbstractItemView* view);

// Has a screen reader speak `message` now, as a notification of the top-level window of
// `widget` (the window's notification object is made at the first call). Raises nothing.
void Announce(QWidget* widget, const QString& message);

}  // namespace platform
