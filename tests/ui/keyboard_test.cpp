// The keyboard in every window as a keyboard or screen-reader user meets it, keys sent
// through the window system: an Alt chord that no access key claims does nothing in a field
// or a list; Alt and F10 open the main window's menu bar with its first item highlighted,
// Enter there opens the highlighted window and never runs "Ajouter"; a modal window, however
// it is closed, gives the focus back to the control that had it before the menu bar.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/keyboard.h"
#include "tests/support/modal_window.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/ui/search_view_fixture.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

using main_window_test::MainWindow;

namespace {

// What a key could change in a control: its text, its chosen item, its current and selected
// rows.
QString StateOf(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return QStringLiteral("%1|%2").arg(combo->currentText()).arg(combo->currentIndex());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        QStringList cells;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
            cells << QStringLiteral("%1,%2").arg(index.row()).arg(index.column());
        }
        cells.sort();
        return QString::number(view->currentIndex().row()) + "|" + cells.join(' ');
    }
    return {};
}

// The state of every field and list of a window, so that a key that changes any of them
// (the album list that the artist field's reaction refills, say) shows.
QString StateOfWindow(QWidget* window) {
    QStringList states;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->window() == window) {
            states << child->objectName() + "=" + StateOf(child);
        }
    }
    return states.join('\n');
}

void PressAlt(QWindow* window) {
    // As the window system reports it: Alt down with its own modifier, then up.
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        platform::InstallKeyboard(*qApp);
        Form2 = new TForm2;
        Form3 = new TForm3;
        Form4 = new TForm4;
    }
    void cleanupTestCase() {
        delete Form4;
        delete Form3;
        delete Form2;
    }

    // In the main window, the search view and the version window, no field and no list
    // takes the letter of an Alt chord that no access key claims, and Alt+Enter is not
    // Enter; the same key without Alt reaches the control (so the row shows the key
    // arriving).
    void altChordsDoNothing_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        const auto row = [](const char* name, const char* window, const char* control, int key) {
            QTest::newRow(name) << window << control << key;
        };
        row("main window, Alt+V in the artist field", "main", "ComboBox1", Qt::Key_V);
        row("main window, Alt+X in the album field", "main", "ComboBox3", Qt::Key_X);
        row("main window, Alt+D in the year field", "main", "Edit2", Qt::Key_D);
        row("main window, Alt+D in the media combo", "main", "ComboBox2", Qt::Key_D);
        row("main window, Alt+Enter in the album field", "main", "ComboBox3", Qt::Key_Return);
        row("search view, Alt+Z in the artist criterion", "search", "ComboBox1", Qt::Key_Z);
        row("search view, Alt+D in the media criterion", "search", "ComboBox3", Qt::Key_D);
        row("search view, Alt+1 in the year list", "search", "ListBox3", Qt::Key_1);
        row("version window, Alt+V in the list", "version", "ListBox1", Qt::Key_V);
    }
    void altChordsDoNothing() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, key);
        std::unique_ptr<MainWindow> main;
        std::unique_ptr<search_view_test::SearchView> search;
        std::unique_ptr<TForm3> version;
        QWidget* form = nullptr;
        if (window == "main") {
            main = std::make_unique<MainWindow>();
            form = &main->form();
        } else if (window == "search") {
            using search_view_test::Line;
            search = std::make_unique<search_view_test::SearchView>();
            search->Open(search_view_test::Catalogue(
                {Line("ABBA", "GOLD", "1992", "1"), Line("ZAZ", "RECTO VERSO", "2013", "5")}));
            form = search->form.get();
        } else {
            version = std::make_unique<TForm3>();
            version->show();
            form = version.get();
        }
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* field = form->findChild<QWidget*>(control);
        QVERIFY(field);
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget()->window(), form);

        const QString before = StateOfWindow(form);
        QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(StateOfWindow(form), before);
        QVERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
        if (main) {
            QVERIFY(main->dialogs().shown().empty());
        }

        QTest::keyClick(form->windowHandle(), Qt::Key(key));
        QVERIFY(StateOfWindow(form) != before || (main && !main->dialogs().shown().empty()));
    }

    // Alt alone and F10 put the menu bar in its keyboard mode, "Visualisation" highlighted;
    // Escape, or the same key again, gives the focus back to the field.
    void altAndF10OpenTheMenuBar_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt") << int(Qt::Key_Alt);
        QTest::newRow("F10") << int(Qt::Key_F10);
    }
    void altAndF10OpenTheMenuBar() {
        QFETCH(int, key);
        MainWindow w;
        QWindow* window = w.form().windowHandle();
        const auto press = [&] {
            if (key == Qt::Key_Alt) {
                PressAlt(window);
            } else {
                QTest::keyClick(window, Qt::Key_F10);
            }
        };
        QMenuBar* bar = w.form().menuBar();
        w.Year()->setFocus(Qt::TabFocusReason);
        press();
        QCOMPARE(QApplication::focusWidget(), bar);
        QVERIFY(bar->activeAction());
        QCOMPARE(bar->activeAction()->objectName(), QStringLiteral("Visualiation1"));
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), w.Year());
        QVERIFY(!bar->activeAction());

        press();
        QCOMPARE(QApplication::focusWidget(), bar);
        press();
        QCOMPARE(QApplication::focusWidget(), w.Year());
        QVERIFY(!bar->activeAction());
    }

    // Alt, Right as often as needed, Enter: the highlighted window opens; closed (by the
    // window manager, as Alt+F4 does, or by Escape in the about window), it gives the focus
    // back to the field that had it before the menu bar. Alt then Enter opens the first item
    // again and never runs "Ajouter"; Enter in a field still does.
    void enterOpensTheHighlightedWindow_data() {
        QTest::addColumn<int>("rights");
        QTest::addColumn<QString>("closedBy");
        QTest::newRow("search view, closed by the window manager") << 0 << "close request";
        QTest::newRow("about window, closed by Escape") << 1 << "Escape";
        QTest::newRow("version window, closed by the window manager") << 2 << "close request";
    }
    void enterOpensTheHighlightedWindow() {
        QFETCH(int, rights);
        QFETCH(QString, closedBy);
        QWidget* const windows[] = {Form4, Form2, Form3};
        QWidget* opened = windows[rights];
        MainWindow w;
        QWindow* window = w.form().windowHandle();
        const std::string catalogue = w.Catalogue();
        w.Year()->setFocus(Qt::TabFocusReason);

        const testing_support::ModalRescue rescue;
        bool closed = false;
        testing_support::WhenModalShown(
            [&](QWidget*) {
                closed = true;
                if (closedBy == "Escape") {
                    QTest::keyClick(opened->windowHandle(), Qt::Key_Escape);
                } else {
                    opened->close();
                }
            },
            opened);
        PressAlt(window);
        for (int i = 0; i < rights; ++i) {
            QTest::keyClick(window, Qt::Key_Right);
        }
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(closed);
        QVERIFY(!rescue.Fired());
        QVERIFY(!opened->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &w.form());
        QCOMPARE(QApplication::focusWidget(), w.Year());
        QVERIFY(w.dialogs().shown().empty());

        // Alt then Enter: the menu bar's first item, the search view, opens again.
        bool reopened = false;
        testing_support::WhenModalShown(
            [&](QWidget*) {
                reopened = true;
                Form4->close();
            },
            Form4);
        PressAlt(window);
        QCOMPARE(w.form().menuBar()->activeAction()->objectName(), QStringLiteral("Visualiation1"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(reopened);
        QVERIFY(w.dialogs().shown().empty());
        QCOMPARE(w.Catalogue(), catalogue);
        QCOMPARE(QApplication::focusWidget(), w.Year());

        // Enter in a field runs "Ajouter": ABBA's ARRIVAL is already there.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(w.dialogs().Texts(),
                 QStringList{QStringLiteral("Attention, cette entrée existe déjà ...")});
    }

    // A screen reader's bridge holds each key that the window system reports and posts a
    // copy of it, once the screen reader has let it pass, to the control that had the focus
    // then. Seen as reported and then as copies (the bridge's filter runs after the
    // program's), or as copies only (it runs before): Alt then Enter opens the search view,
    // and neither "Ajouter" nor a second toggle of the menu bar happens.
    void altThenEnterThroughAScreenReadersBridge_data() {
        QTest::addColumn<bool>("reported");
        QTest::newRow("keys as reported, then their copies") << true;
        QTest::newRow("copies only") << false;
    }
    void altThenEnterThroughAScreenReadersBridge() {
        QFETCH(bool, reported);
        MainWindow w;
        QWindow* window = w.form().windowHandle();
        QMenuBar* bar = w.form().menuBar();
        const std::string catalogue = w.Catalogue();
        QLineEdit* field = w.Year();
        QVERIFY(QTest::qWaitForWindowActive(window));
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        if (!reported) {
            // Here no bridge copies the keys that earlier tests sent: past the time a copy
            // takes to come, a copy is no longer taken for theirs.
            QTest::qWait(700);
        }

        const testing_support::ModalRescue rescue;
        bool opened = false;
        testing_support::WhenModalShown(
            [&](QWidget*) {
                opened = true;
                Form4->close();
            },
            Form4);
        if (reported) {
            PressAlt(window);
            QCOMPARE(QApplication::focusWidget(), bar);
        }
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
        // The copy of Enter goes where the focus was when Enter was reported: the menu bar
        // when the Alt keys were seen as reported, the field when only their copies come.
        QWidget* enter_target = reported ? static_cast<QWidget*>(bar) : field;
        QCoreApplication::postEvent(
            enter_target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
        QTRY_VERIFY(opened);
        QVERIFY(!rescue.Fired());
        QVERIFY(w.dialogs().shown().empty());
        QCOMPARE(w.Catalogue(), catalogue);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // The pointer leaving the menu bar while the keyboard has it (a screen reader's pointer,
    // a window closing under the pointer): the highlight stays, and Enter opens the
    // highlighted window, never "Ajouter".
    void thePointerLeavingKeepsTheHighlight() {
        MainWindow w;
        QWindow* window = w.form().windowHandle();
        QMenuBar* bar = w.form().menuBar();
        w.Year()->setFocus(Qt::TabFocusReason);
        PressAlt(window);
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(bar->activeAction()->objectName(), QStringLiteral("Info1"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bar, &leave);
        QVERIFY(bar->activeAction());
        QCOMPARE(bar->activeAction()->objectName(), QStringLiteral("Info1"));

        const testing_support::ModalRescue rescue;
        bool opened = false;
        testing_support::WhenModalShown(
            [&](QWidget*) {
                opened = true;
                QTest::keyClick(Form2->windowHandle(), Qt::Key_Escape);
            },
            Form2);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(opened);
        QVERIFY(w.dialogs().shown().empty());
        QCOMPARE(QApplication::focusWidget(), w.Year());
    }

    // The menu bar focused with nothing highlighted, as a window activated again may leave
    // it: Enter runs nothing, and the focus goes back to the window's last control.
    void aMenuBarWithNothingHighlighted() {
        MainWindow w;
        QMenuBar* bar = w.form().menuBar();
        bar->setFocus(Qt::MenuBarFocusReason);
        QVERIFY(!bar->activeAction());
        QTest::keyClick(w.form().windowHandle(), Qt::Key_Return);
        QVERIFY(w.dialogs().shown().empty());

        w.Album()->setFocus(Qt::TabFocusReason);
        bar->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(w.Album()->hasFocus());
    }

    // Enter in a control of the search view that is not a button runs "Recherche", right
    // after the view opens (the artist list has the focus then) as in every later control;
    // no drop-down list opens its list.
    void enterInEveryControlSearches_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("artist list, as the view opens") << "";
        QTest::newRow("media list") << "ComboBox3";
        QTest::newRow("year list") << "ListBox3";
    }
    void enterInEveryControlSearches() {
        QFETCH(QString, control);
        using search_view_test::Line;
        search_view_test::SearchView view;
        view.Open(search_view_test::Catalogue(
            {Line("ABBA", "GOLD", "1992", "1"), Line("ZAZ", "RECTO VERSO", "2013", "5")}));
        view.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.form.get()));
        if (!control.isEmpty()) {
            view.form->findChild<QWidget*>(control)->setFocus(Qt::TabFocusReason);
        }
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(view.ResultAlbums(), QStringList{"RECTO VERSO"});
        QCOMPARE(QApplication::focusWidget(), focused);
        for (auto* combo : view.form->findChildren<QComboBox*>()) {
            QVERIFY(!combo->view()->isVisible());
        }
    }

    // F16, the copy key of some keyboards, copies nothing from a list or the grid, as in
    // the Windows keyboard scheme.
    void f16InAListCopiesNothing() {
        using search_view_test::Line;
        search_view_test::SearchView view;
        view.Open(search_view_test::Catalogue({Line("ZAZ", "RECTO VERSO", "2013", "5")}));
        view.Search();
        for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(view.Years()),
                                        static_cast<QAbstractItemView*>(view.Grid())}) {
            list->setFocus(Qt::TabFocusReason);
            QVERIFY(list->currentIndex().isValid());
            QApplication::clipboard()->setText(QStringLiteral("avant"));
            QTest::keyClick(list, Qt::Key_F16);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("avant"));
        }
    }

    // The keys of a text field (the year field, the artist field of an editable drop-down
    // list) are those of the Windows keyboard scheme: Alt+Backspace and Ctrl+Y undo and
    // redo, the Emacs-like and Sun keys that other schemes bind do nothing, and Left and
    // Right with a selection move one character from the cursor. "12" then "34" typed, the
    // cursor after "1" with "234" selected from the end when `select` is set.
    void textFieldKeys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        const auto rows = [](const char* field) {
            const QString f = QString::fromLatin1(field);
            const auto row = [&](const char* name, bool select, const QKeySequence& keys,
                                 const char* text, int cursor) {
                QTest::newRow(qPrintable(f + ", " + name))
                    << f << select << keys << QString::fromLatin1(text) << cursor;
            };
            row("Alt+Backspace undoes", false, QKeySequence(Qt::ALT | Qt::Key_Backspace), "", 0);
            row("Ctrl+Y redoes", false,
                QKeySequence(Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Y), "1234", 4);
            row("Alt+Shift+Backspace redoes", false,
                QKeySequence(Qt::ALT | Qt::Key_Backspace, Qt::ALT | Qt::SHIFT | Qt::Key_Backspace),
                "1234", 4);
            for (const QKeyCombination nothing :
                 {Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_K,
                  Qt::CTRL | Qt::Key_U, Qt::CTRL | Qt::SHIFT | Qt::Key_Insert,
                  QKeyCombination(Qt::Key_F14), QKeyCombination(Qt::Key_F16),
                  QKeyCombination(Qt::Key_F18), QKeyCombination(Qt::Key_F20)}) {
                for (const bool select : {false, true}) {
                    const QString name = QKeySequence(nothing).toString() +
                                         (select ? " on a selection" : "") + " does nothing";
                    row(qPrintable(name), select, QKeySequence(nothing), "1234", 1);
                }
            }
            row("Left on a selection", true, QKeySequence(Qt::Key_Left), "1234", 0);
            row("Right on a selection", true, QKeySequence(Qt::Key_Right), "1234", 2);
        };
        rows("Edit2");
        rows("ComboBox1");
    }
    void textFieldKeys() {
        QFETCH(QString, field);
        QFETCH(bool, select);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        MainWindow w;
        w.dialogs().Answer(platform::Answer::No);
        auto* control = w.form().findChild<QWidget*>(field);
        QVERIFY(control);
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        if (!edit) {
            edit = qobject_cast<QComboBox*>(control)->lineEdit();
        }
        control->setFocus(Qt::TabFocusReason);
        edit->clear();
        QTest::keyClicks(control, "12");
        QTest::keyClicks(control, "34");
        if (select) {
            edit->setSelection(4, -3);  // "234", the cursor after "1"
        } else {
            edit->setCursorPosition(1);
        }
        for (int i = 0; i < keys.count(); ++i) {
            QTest::keyClick(control, keys[i].key(), keys[i].keyboardModifiers());
        }
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->cursorPosition(), cursor);
        QVERIFY(w.dialogs().shown().empty());
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
