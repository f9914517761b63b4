// The main window's selection cascade, driven as a user would: what the start shows, typing
// and picking an artist, typing and picking an album, pasting and undoing, the changes that
// run no reaction, the default button Enter, and the menu commands.
#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "platform/keyboard.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

using namespace main_window_test;

namespace {

// Makes a byte array of the same length, which the data tables can hold and QCOMPARE can print
// when two lines differ.
QByteArray Bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// Sorted, with each artist once although ABBA has three albums. The last name is the first 20
// characters of ORCHESTRE PHILHARMONIQUE, which has 24; typingAnArtist types the full name and
// must still find it.
const QStringList kUsualArtists = {"ABBA", "BEATLES", "CLASH", "ORCHESTRE PHILHARMON"};
// The albums of the artist shown at the start. A position here is also the row in the album combo:
// row 1 is GOLD, and two steps down from ARRIVAL reach VOULEZ-VOUS.
const QStringList kAbbaAlbums = {"ARRIVAL", "GOLD", "VOULEZ-VOUS"};

}  // namespace

// A test function with a _data partner runs once for each row, and each run builds its own
// MainWindow, so no row sees what another has typed or picked. Expected entries are compared as
// whole lines of bytes through CurrentEntry, which tells which album the form holds as current
// even where the fields show something else.
class MainWindowCascadeTest : public QObject {
    Q_OBJECT

private slots:
    // The key rules as the program installs them.
    void initTestCase() { platform::InstallKeyboard(*qApp); }

    // Each row gives the file and what the window must show before any input. with_file separates
    // a file that is absent from one that is there but empty: neither yields an artist, but only
    // the absent one brings an error box and leaves the count label without its number.
    void start_data() {
        QTest::addColumn<bool>("with_file");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QStringList>("error_boxes");

        QTest::newRow("no file") << false << QByteArray() << "Nombre de titres : " << QStringList()
                                 << ""
                                 << ""
                                 << "" << QByteArray()
                                 << QStringList{QStringLiteral("Fichier non trouv\u00e9.")};
        // An empty file is a valid catalogue of no entries, so the number 0 is shown and no error
        // is reported.
        QTest::newRow("empty file")
            << true << QByteArray() << "Nombre de titres : 0" << QStringList() << ""
            << ""
            << "" << QByteArray() << QStringList();
        // The first artist in sorted order and that artist's first album are shown, ABBA and
        // ARRIVAL, and the whole line of that album becomes the current entry.
        QTest::newRow("usual file")
            << true << Bytes(UsualFile()) << "Nombre de titres : 6" << kUsualArtists << "ARRIVAL"
            << "1976"
            << "Cassette" << Bytes(kArrival) << QStringList();
        // The year is shown before the media code fails; the rest of the reset is abandoned,
        // so the count is not shown.
        QTest::newRow("damaged media code")
            << true << Bytes(FileOf({Entry("ABBA", "ARRIVAL", "1976", 'x'), kGold}))
            << "Nombre de titres : " << QStringList{"ABBA"} << "ARRIVAL"
            << "1976"
            << "" << QByteArray()
            << QStringList{QStringLiteral("'x' n'est pas une valeur enti\u00e8re correcte.")};
    }
    // Builds the window from the row's file and reads the fields back with no input in between, so
    // it sees only what the start itself has done.
    void start() {
        QFETCH(bool, with_file);
        QFETCH(QByteArray, file);
        QFETCH(QString, count);
        QFETCH(QStringList, artists);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(QString, media);
        QFETCH(QByteArray, current);
        QFETCH(QStringList, error_boxes);

        MainWindow w(file.toStdString(), with_file);
        QCOMPARE(w.CountLabel(), count);
        QCOMPARE(MainWindow::Items(w.Artist()), artists);
        // For an empty list value(0) gives a null string, and QString treats null and empty as
        // equal, so rows without artists expect an empty field.
        QCOMPARE(w.Artist()->currentText(), artists.value(0));
        QCOMPARE(w.Album()->currentText(), album);
        QCOMPARE(w.Year()->text(), year);
        QCOMPARE(w.Media()->currentText(), media);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
        // Comparing the whole list fixes the number and order of the boxes as well as their
        // wording. The loop below then checks the kind of each, and has nothing to do when none
        // was shown.
        QCOMPARE(w.dialogs().Texts(), error_boxes);
        for (const auto& shown : w.dialogs().shown()) {
            QCOMPARE(shown.box, Box::ErrorBox);
        }
    }

    // Each row starts from ABBA and ARRIVAL. Together the rows fix how an artist is matched:
    // letter case and a leading blank count, trailing blanks do not, and a long name is compared
    // by the 20 characters the file holds.
    void typingAnArtist_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("albums");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QByteArray>("current");

        // No match: the album combo is emptied, the rest keeps ARRIVAL's values.
        QTest::newRow("small letters") << "abba" << QStringList() << "1976"
                                       << "Cassette" << Bytes(kArrival);
        QTest::newRow("leading blank") << " BEATLES" << QStringList() << "1976"
                                       << "Cassette" << Bytes(kArrival);
        // The two blanks are ignored in the search but stay in the field, since typingAnArtist
        // compares the artist's text with exactly what was typed.
        QTest::newRow("trailing blanks") << "BEATLES  " << QStringList{"ABBEY ROAD"} << "1969"
                                         << "Mini CD" << Bytes(kAbbeyRoad);
        QTest::newRow("longer than 20 characters")
            << "ORCHESTRE PHILHARMONIQUE" << QStringList{"CONCERTS 1990"} << "1990"
            << "Cassette" << Bytes(kConcerts);
        // Code 0 means that no medium is recorded. The media combo must then go blank and not keep
        // the Cassette of the entry shown before.
        QTest::newRow("media code 0") << "CLASH" << QStringList{"LONDON CALLING"} << "1979"
                                      << "" << Bytes(kLondonCalling);
        QTest::newRow("another artist's albums in sorted order") << "ABBA" << kAbbaAlbums << "1976"
                                                                 << "Cassette" << Bytes(kArrival);
    }
    // A matching artist refills the album combo, and the first album is then shown with its year
    // and medium and becomes the current entry. The checks below follow that chain link by link.
    void typingAnArtist() {
        QFETCH(QString, typed);
        QFETCH(QStringList, albums);
        QFETCH(QString, year);
        QFETCH(QString, media);
        QFETCH(QByteArray, current);

        MainWindow w;
        if (typed == "ABBA") {
            w.Type(w.Artist(), "CLASH");  // away first, so ABBA is really typed anew
        }
        w.Type(w.Artist(), typed);
        QCOMPARE(w.Artist()->currentText(), typed);
        // Typing must leave the list of artists alone: a text such as abba, which matches nothing,
        // is not added as an item.
        QCOMPARE(MainWindow::Items(w.Artist()), kUsualArtists);
        QCOMPARE(MainWindow::Items(w.Album()), albums);
        // Without a match the expected list is empty, so value(0) is a null string and stands for
        // the empty text of the emptied combo.
        QCOMPARE(w.Album()->currentText(), albums.value(0));
        QCOMPARE(w.Year()->text(), year);
        QCOMPARE(w.Media()->currentText(), media);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
        // A text without a match is an ordinary state while somebody is typing, so it must not
        // bring up a message.
        QVERIFY(w.dialogs().shown().empty());
    }

    // typed_first stays empty for a plain pick. A row that sets it has to use GOLD, because
    // pickByMouse checks for the year 1992 straight after typing it.
    void pickByMouse_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("typed_first");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QByteArray>("current");
        QTest::newRow("artist") << "ComboBox1"
                                << "" << 1 << "BEATLES"
                                << "ABBEY ROAD"
                                << "1969" << Bytes(kAbbeyRoad);
        // Row 1 of ABBA's sorted albums is GOLD; the artist must stay as it is while year and
        // current entry follow the album.
        QTest::newRow("album") << "ComboBox3"
                               << "" << 1 << "ABBA"
                               << "GOLD"
                               << "1992" << Bytes(kGold);
        // Typing moves no choice: picking the item still chosen puts its text back and shows it.
        QTest::newRow("album typed, then the chosen item picked") << "ComboBox3"
                                                                  << "GOLD" << 0 << "ABBA"
                                                                  << "ARRIVAL"
                                                                  << "1976" << Bytes(kArrival);
    }
    // Opens the drop-down list by a click and clicks a row in it. Calling setCurrentIndex would
    // not do, since a choice set by the program runs no reaction, as changesThatRunNoReaction
    // shows.
    void pickByMouse() {
        QFETCH(QString, combo);
        QFETCH(QString, typed_first);
        QFETCH(int, row);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(QByteArray, current);

        MainWindow w;
        // The temporary byte array lives until the end of this statement, which is long enough for
        // the call; a pointer to its data kept for later use would dangle.
        auto* box = w.Find<QComboBox>(combo.toLatin1().constData());
        if (!typed_first.isEmpty()) {
            w.Type(box, typed_first);
            // GOLD's year proves that typing ran the reaction. Without this check the final 1976
            // could simply be the value left from the start.
            QCOMPARE(w.Year()->text(), QStringLiteral("1992"));
        }
        // Five pixels from the right edge lies the arrow that opens the list. A click in the
        // middle of an editable combo would land in its text field.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
        QAbstractItemView* view = box->view();
        // The list need not be visible as soon as the click returns, so this keeps running events
        // until it is, or fails after its time limit.
        QTRY_VERIFY(view->isVisible());
        // For one double-click interval after opening, QComboBox may take a mouse release as the
        // end of the opening click and ignore it. The extra 50 ms put the next click beyond that
        // time.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // visualRect answers in the coordinates of the viewport, so the move and the click below
        // go to the viewport and not to the view itself.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // The list closes when a row is taken. Waiting for that keeps the checks below from
        // running before the choice has been made.
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(w.Artist()->currentText(), artist);
        QCOMPARE(w.Album()->currentText(), album);
        QCOMPARE(w.Year()->text(), year);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
    }

    // Both combos start at row 0 and each letter moves one row. DDU ends at 0 + 1 + 1 - 1 = 1,
    // BEATLES, and DD on the albums ends at 2, VOULEZ-VOUS.
    void pickByArrowKeys_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("keys");  // D down, U up
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QByteArray>("current");
        QTest::newRow("artist down") << "ComboBox1"
                                     << "D"
                                     << "BEATLES"
                                     << "ABBEY ROAD"
                                     << "1969"
                                     << "Mini CD" << Bytes(kAbbeyRoad);
        // The way leads over CLASH, which has no medium and blanks the media combo, so on the step
        // back Mini CD has to be set anew and cannot just be left over.
        QTest::newRow("artist down, down, up") << "ComboBox1"
                                               << "DDU"
                                               << "BEATLES"
                                               << "ABBEY ROAD"
                                               << "1969"
                                               << "Mini CD" << Bytes(kAbbeyRoad);
        QTest::newRow("album down, down") << "ComboBox3"
                                          << "DD"
                                          << "ABBA"
                                          << "VOULEZ-VOUS"
                                          << "1979"
                                          << "Vinyl 33 t." << Bytes(kVoulezVous);
    }
    // Sends the keys one by one. Each press is a choice by the user and runs the reaction, so the
    // fields must end up at the last item reached, not at one passed on the way.
    void pickByArrowKeys() {
        QFETCH(QString, combo);
        QFETCH(QString, keys);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(QString, media);
        QFETCH(QByteArray, current);

        MainWindow w;
        auto* box = w.Find<QComboBox>(combo.toLatin1().constData());
        box->setFocus(Qt::TabFocusReason);
        for (QChar key : keys) {
            // Any letter other than D counts as Up.
            QTest::keyClick(box, key == 'D' ? Qt::Key_Down : Qt::Key_Up);
        }
        QCOMPARE(w.Artist()->currentText(), artist);
        QCOMPARE(w.Album()->currentText(), album);
        QCOMPARE(w.Year()->text(), year);
        QCOMPARE(w.Media()->currentText(), media);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
    }

    // Follows the album text from G to GOL, to GOLD and back to GOL. Year, medium and current
    // entry move only when the whole text equals an item, and a later text without a match does
    // not undo them.
    void typingAnAlbumLetterByLetter() {
        MainWindow w;
        w.Type(w.Album(), "G");
        for (QChar letter : QStringLiteral("OL")) {
            QTest::keyClick(w.Album(), letter.toLatin1());
        }
        // "GOL" matches nothing: only the text has changed.
        QCOMPARE(w.Album()->currentText(), QStringLiteral("GOL"));
        // An unmatched album leaves its list in place, in contrast to an unmatched artist, which
        // empties the album combo.
        QCOMPARE(MainWindow::Items(w.Album()), kAbbaAlbums);
        QCOMPARE(w.Year()->text(), QStringLiteral("1976"));
        QCOMPARE(w.Media()->currentText(), QStringLiteral("Cassette"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kArrival));
        QTest::keyClick(w.Album(), 'D');
        QCOMPARE(w.Year()->text(), QStringLiteral("1992"));
        QCOMPARE(w.Media()->currentText(), QStringLiteral("Compact Disk"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kGold));
        // Deleting a letter leaves a text that matches nothing again.
        QTest::keyClick(w.Album(), Qt::Key_Backspace);
        QCOMPARE(w.Album()->currentText(), QStringLiteral("GOL"));
        // The entry stays at GOLD and does not go back to ARRIVAL: the last match holds until
        // another one replaces it.
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kGold));
    }

    // Pastes by Ctrl+V and by the context menu, and an undo, are changes by the user. A
    // pasted text keeps only its first line, the text around it staying; of a text holding a
    // Ctrl-Z or a letter that the file cannot hold, the rest is pasted, as typing does.
    void pasteAndUndo_data() {
        // The text put in the field before the paste. VOULEZ-VOUS shows 1979, so a later 1992 can
        // only come from the reaction to the pasted GOLD.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("left");  // the cursor moved left so often; -1: all selected
        QTest::addColumn<QString>("clipboard");
        // Compared as a whole string in pasteAndUndo: "menu" uses the context menu, anything else
        // pastes by Ctrl+V, and "keys, undo" adds Ctrl+Z after that.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QByteArray>("current");
        QTest::newRow("Ctrl+V") << "VOULEZ-VOUS" << -1 << "GOLD"
                                << "keys"
                                << "GOLD"
                                << "1992" << Bytes(kGold);
        QTest::newRow("context menu") << "VOULEZ-VOUS" << -1 << "GOLD"
                                      << "menu"
                                      << "GOLD"
                                      << "1992" << Bytes(kGold);
        // The undo brings back the text VOULEZ-VOUS and, being a change by the user as well, its
        // year 1979 and its entry.
        QTest::newRow("Ctrl+V, then Ctrl+Z") << "VOULEZ-VOUS" << -1 << "GOLD"
                                             << "keys, undo"
                                             << "VOULEZ-VOUS"
                                             << "1979" << Bytes(kVoulezVous);
        // One step to the left puts the cursor between G and D. Only the first line, OL, goes in:
        // G + OL + D = GOLD.
        QTest::newRow("two lines, inside the text") << "GD" << 1 << "OL\r\nVOULEZ-VOUS"
                                                    << "keys"
                                                    << "GOLD"
                                                    << "1992" << Bytes(kGold);
        QTest::newRow("a line with its line end") << "" << 0 << "VOULEZ-VOUS\n"
                                                  << "menu"
                                                  << "VOULEZ-VOUS"
                                                  << "1979" << Bytes(kVoulezVous);
        // The escape \x1A ends before L because L is not a hexadecimal digit, so the literal is
        // GO, one byte of value 1A, and LD. Leaving out that byte gives GOLD.
        QTest::newRow("a Ctrl-Z") << "VOULEZ-VOUS" << -1 << "GO\x1ALD"
                                  << "keys"
                                  << "GOLD"
                                  << "1992" << Bytes(kGold);
        QTest::newRow("a letter without a byte")
            << "VOULEZ-VOUS" << -1 << QString::fromUtf8("GO\u0159LD") << "menu"
            << "GOLD"
            << "1992" << Bytes(kGold);
        // Nothing of the clipboard is left to paste. The selected text must then stay, and not be
        // replaced by an empty one, so album and year are those of the typed text.
        QTest::newRow("only letters without a byte")
            << "VOULEZ-VOUS" << -1 << QString::fromUtf8("\u0159\u042f") << "keys"
            << "VOULEZ-VOUS"
            << "1979" << Bytes(kVoulezVous);
    }
    // Types the starting text, sets the selection or the cursor, fills the clipboard and pastes.
    // An undo comes last, as it needs the paste to take back.
    void pasteAndUndo() {
        QFETCH(QString, typed);
        QFETCH(int, left);
        QFETCH(QString, clipboard);
        QFETCH(QString, how);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(QByteArray, current);

        MainWindow w;
        QComboBox* field = w.Album();
        w.Type(field, typed);
        if (left < 0) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        }
        // With left at -1 the loop does not run, which keeps the selection made by Ctrl+A; a
        // cursor key would drop it.
        for (int i = 0; i < left; ++i) {
            QTest::keyClick(field, Qt::Key_Left);
        }
        QApplication::clipboard()->setText(clipboard);
        if (how == "menu") {
            QLineEdit* edit = field->lineEdit();
            const QPoint at = edit->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
            // The menu belongs to the line edit and not to the combo around it, so the event goes
            // there, with its point given both in the edit's own coordinates and on the screen.
            QApplication::sendEvent(edit, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The Paste entry is recognised by its shortcut, which the menu text carries after a
            // tab. The wording and language of the entry therefore do not matter.
            const QString paste =
                "\t" + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text().endsWith(paste)) {
                    chosen = action;
                }
            }
            // A failed QVERIFY leaves the function, so the menu is not asked for the place of a
            // null action.
            QVERIFY(chosen);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        } else {
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        // The year 1992 is checked first to show that the paste took effect and there is something
        // to undo.
        if (how == "keys, undo") {
            QCOMPARE(w.Year()->text(), QStringLiteral("1992"));
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        }
        QCOMPARE(field->currentText(), album);
        QCOMPARE(w.Year()->text(), year);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
        QVERIFY(w.dialogs().shown().empty());
    }

    // Three kinds of change follow each other in one window, and after each the current entry must
    // still be ARRIVAL. State carries over between the parts: the year 2001 typed in the second is
    // expected again in the third.
    void changesThatRunNoReaction() {
        MainWindow w;
        // Texts and choices set by the program.
        w.Artist()->setEditText("BEATLES");
        // Index 2 is CLASH, who has a single album. That index 2 of the album combo still gives
        // VOULEZ-VOUS below shows that the list is still ABBA's.
        w.Artist()->setCurrentIndex(2);
        w.Album()->setEditText("GOLD");
        w.Album()->setCurrentIndex(2);
        QCOMPARE(w.Album()->currentText(), QStringLiteral("VOULEZ-VOUS"));
        QCOMPARE(w.Year()->text(), QStringLiteral("1976"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kArrival));
        // The year and the medium changed by hand.
        w.Type(w.Year(), "2001");
        w.Media()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Media(), Qt::Key_Down);
        // The medium really has moved on from Cassette, so the unchanged entry below is not due to
        // a key press without effect.
        QCOMPARE(w.Media()->currentText(), QStringLiteral("Vinyl 33 t."));
        QCOMPARE(MainWindow::Items(w.Album()), kAbbaAlbums);
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kArrival));
        // Leaving a field whose text matches an item but for letter case picks nothing.
        w.Type(w.Album(), "gold");
        QTest::keyClick(w.Album(), Qt::Key_Tab);
        // The focus proves that Tab has left the album field; otherwise the checks below would say
        // nothing about leaving it.
        QCOMPARE(QApplication::focusWidget(), w.Year());
        QCOMPARE(w.Album()->currentText(), QStringLiteral("gold"));
        // A pick of GOLD on leaving would have replaced the hand-typed 2001 by 1992.
        QCOMPARE(w.Year()->text(), QStringLiteral("2001"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kArrival));
        QVERIFY(w.dialogs().shown().empty());
    }

    // The message tells which command ran. The start shows ABBA and ARRIVAL, an existing entry, so
    // Add can only refuse it; a focused field leads to that refusal, while a focused button runs
    // its own command.
    void enterRunsTheDefaultButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        const QString exists =
            QStringLiteral("Attention, cette entr\u00e9e existe d\u00e9j\u00e0 ...");
        // The kind of box goes through the table as an int, because addColumn needs a type known
        // to Qt's meta-type system.
        const int warning = int(Box::Warning);
        QTest::newRow("artist combo") << "ComboBox1" << int(Qt::Key_Return) << warning << exists;
        QTest::newRow("album combo") << "ComboBox3" << int(Qt::Key_Return) << warning << exists;
        QTest::newRow("year edit") << "Edit2" << int(Qt::Key_Return) << warning << exists;
        QTest::newRow("year edit, keypad") << "Edit2" << int(Qt::Key_Enter) << warning << exists;
        QTest::newRow("media combo") << "ComboBox2" << int(Qt::Key_Return) << warning << exists;
        QTest::newRow("Ajouter") << "Button1" << int(Qt::Key_Return) << warning << exists;
        // Nothing has been changed since the start, so Modify stops at this warning and asks no
        // question.
        QTest::newRow("Modifier") << "Button2" << int(Qt::Key_Return) << warning
                                  << "Vous n avez pas fait de modifications ...";
        QTest::newRow("Supprimer") << "Button3" << int(Qt::Key_Return) << int(Box::Confirmation)
                                   << "Suppression de \nArtiste : ABBA\nAlbum : ARRIVAL";
    }
    void enterRunsTheDefaultButton() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, box);
        QFETCH(QString, text);

        MainWindow w;
        // Only the Supprimer row asks a question. Answering No keeps the entry, so the same
        // closing checks hold for all rows.
        w.dialogs().Answer(platform::Answer::No);
        QWidget* field = w.Find<QWidget>(focus.toLatin1().constData());
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Two boxes would mean that one key press ran a command twice, once through the field and
        // once through the window. The check also guards the index below.
        QCOMPARE(w.dialogs().shown().size(), std::size_t{1});
        QCOMPARE(int(w.dialogs().shown()[0].box), box);
        QCOMPARE(w.dialogs().shown()[0].text, text);
        // Enter never adds an item to a combo.
        QCOMPARE(MainWindow::Items(w.Artist()), kUsualArtists);
        QCOMPARE(MainWindow::Items(w.Album()), kAbbaAlbums);
        QCOMPARE(Bytes(w.Catalogue()), Bytes(UsualCatalogue()));
    }

    // A reaction runs once for each change by the user and never when a field is left or
    // Enter is pressed, even when the typed text names an item other than the chosen one. A
    // damaged media code makes every run visible as an error box.
    void leavingAFieldRunsNoReaction() {
        // The start shows ARRIVAL, whose code is good, so no box is there before the typing.
        // BEATLES has only the damaged entry, so showing it gives one box.
        MainWindow w(FileOf({kArrival, Entry("BEATLES", "ABBEY ROAD", "1969", 'x')}));
        w.Type(w.Artist(), "BEATLES");
        const QStringList once{QStringLiteral("'x' n'est pas une valeur enti\u00e8re correcte.")};
        QCOMPARE(w.dialogs().Texts(), once);
        QTest::keyClick(w.Artist(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Album());
        // Another run on leaving the field would have added the same message a second time.
        QCOMPARE(w.dialogs().Texts(), once);
        w.dialogs().Clear();
        w.Type(w.Album(), "ABBEY ROAD");
        QCOMPARE(w.dialogs().Texts(), once);
        w.dialogs().Clear();
        // Typing has moved no choice, so the artist combo holds the text BEATLES while ABBA is
        // still its chosen item. A combo that picked the matching item on Enter would run the
        // reaction and add an error box.
        w.Artist()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Artist(), Qt::Key_Return);
        // Only Add's own check: the entry exists.
        QCOMPARE(
            w.dialogs().Texts(),
            QStringList{QStringLiteral("Attention, cette entr\u00e9e existe d\u00e9j\u00e0 ...")});
    }

    // opened is the object name of the modal window expected. An empty one means that no window
    // opens: on an empty catalogue Visualisation does nothing and gives no message.
    void menuCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("empty_catalogue");
        QTest::addColumn<QString>("opened");
        // Find looks the action up by this object name, so its spelling has to match exactly; the
        // row's title has no effect.
        QTest::newRow("Visualisation") << "Visualiation1" << false << "Form4";
        QTest::newRow("Visualisation, empty catalogue") << "Visualiation1" << true << "";
        QTest::newRow("Info") << "Info1" << false << "Form2";
        QTest::newRow("Version") << "Version1" << false << "Form3";
    }
    // A modal window holds up the click that opens it, so everything needed during its run is
    // arranged beforehand: the timer fires inside that run, notes the window's name and ends it.
    void menuCommands() {
        QFETCH(QString, action);
        QFETCH(bool, empty_catalogue);
        QFETCH(QString, opened);

        MainWindow w(empty_catalogue ? std::string() : UsualFile());
        // The windows live in global pointers. They have to exist before the click and are deleted
        // in reverse order while the main window is still there.
        Form2 = new TForm2;
        Form3 = new TForm3;
        Form4 = new TForm4;
        QString modal;
        // modal is captured by reference. The wait of 300 ms below is longer than the 200 ms here,
        // so the timer fires while the variable still exists.
        QTimer::singleShot(200, [&modal] {
            if (QWidget* shown = QApplication::activeModalWidget()) {
                modal = shown->objectName();
                // done() ends the modal run even in a window that ignores close requests.
                if (auto* dialog = qobject_cast<QDialog*>(shown)) {
                    dialog->done(0);
                }
            }
        });
        QMenuBar* bar = w.Find<QMenuBar>("MainMenu1");
        // The action sits in the bar itself, so its rectangle is in the bar's coordinates and one
        // click runs it, with no menu to open first.
        QTest::mouseClick(
            bar, Qt::LeftButton, {},
            bar->actionGeometry(w.Find<QAction>(action.toLatin1().constData())).center());
        // For the empty catalogue this wait lets the timer run and find no modal window, so that
        // modal stays empty, as the row expects.
        QTest::qWait(300);
        QCOMPARE(modal, opened);
        delete Form4;
        delete Form3;
        delete Form2;
        // Clearing the globals keeps the next row from meeting pointers to deleted windows.
        Form4 = nullptr;
        Form3 = nullptr;
        Form2 = nullptr;
        QVERIFY(w.dialogs().shown().empty());
    }
};

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// below it.
QTEST_MAIN(MainWindowCascadeTest)
#include "main_window_cascade_test.moc"
