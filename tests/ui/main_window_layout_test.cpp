// The main window's frame and controls: caption, hint, place, fixed client size and title
// bar; every control of the window's table of controls at its place and size (scaled), with
// its text, hint and the settings of its kind; the table's Tab order; the labels as
// accessible names; the menu bar.
#include <QAbstractItemView>
#include <QAccessible>
#include <QMenuBar>

#include "platform/accessibility.h"
#include "platform/layout_scale.h"
#include "tests/ui/control_table_check.h"
#include "tests/ui/main_window_fixture.h"

using namespace main_window_test;

// Checks the main window against fixed literals and the design table from TForm1::Controls(). Qt
// Test runs each private slot as a test, and a slot ending in _data supplies the rows for the slot
// of the same name. Most tests build their own MainWindow over an empty catalogue file, so no
// window state passes between them; controls() instead uses a bare TForm1 whose creation hook has
// not run. initTestCase() runs before the tests, and the accessible names read in
// labelsNameTheirFields() are queried after that installation.
class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // The fields are named through the program's accessible interfaces, as in the program.
    void initTestCase() { platform::InstallAccessibility(); }

    void window() {
        // The braces matter: with std::string() this line would declare a function instead of a
        // window. The empty string still writes a liste_cd.txt, of zero bytes.
        MainWindow w(std::string{});
        TForm1& form = w.form();
        const platform::LayoutScale& scale = platform::WindowScale();
        QCOMPARE(form.windowTitle(), QStringLiteral("Phonodex ..."));
        QCOMPARE(form.toolTip(), QStringLiteral("La fenetre principale"));
        QCOMPARE(form.font(), platform::WindowFont());
        QCOMPARE(form.pos(), scale.Point(83, 105));
        QCOMPARE(form.centralWidget()->size(), scale.Size(496, 165));
        // Equal minimum and maximum sizes are what keep the user from resizing the window; the
        // next check ties the actual size to them.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.size(), form.minimumSize());
        // The menu bar lies above the client area.
        QCOMPARE(form.centralWidget()->y(), form.menuBar()->height());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void controls_data() { control_table_test::AddRows(TForm1::Controls()); }
    void controls() {
        QFETCH(int, row);
        // The data row carries only an index into the table, so the design entry is looked up
        // again here.
        const TForm1::Control& design = TForm1::Controls()[static_cast<std::size_t>(row)];

        // As created, before the creation hook loads the catalogue and counts it.
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A null control has to end the row here: it would fail every cast below and be
        // dereferenced in the last branch.
        QWidget* control = control_table_test::CheckedControl(form.centralWidget(), design);
        if (!control) {
            return;
        }
        using Kind = TForm1::Kind;
        // The widget's real class picks the branch, while the table's kind gives the expected
        // setting. Whatever is not a label, button or combo must be a line edit.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            const Qt::Alignment across =
                design.kind == Kind::CentredLabel ? Qt::AlignHCenter : Qt::AlignLeft;
            QCOMPARE(label->alignment(), across | Qt::AlignTop);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            // Compared in both directions: a button of another kind fails if it is the default.
            QCOMPARE(button->isDefault(), design.kind == Kind::DefaultButton);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(combo->maxVisibleItems(), 8);
        } else {
            QCOMPARE(qobject_cast<QLineEdit*>(control)->text(), QString());
        }
    }

    // The album and year limits equal the widths of those fields in an entry line, 30 and 4. The
    // artist box takes 255 characters, although the fixture's entry lines hold 20.
    void fieldSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("max_length");
        QTest::newRow("ComboBox1") << "ComboBox1" << 255;
        QTest::newRow("ComboBox3") << "ComboBox3" << 30;
        QTest::newRow("Edit2") << "Edit2" << 4;
    }
    void fieldSettings() {
        QFETCH(QString, name);
        QFETCH(int, max_length);

        MainWindow w(std::string{});
        QWidget* control = w.Find<QWidget>(name.toLatin1().constData());
        // Null for a combo box, whose inner line edit is taken below, so the same checks serve
        // both kinds of field.
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QVERIFY(combo->isEditable());
            // A completer would add text of its own to what is typed, and another insert policy
            // could add the typed text to the list on Enter.
            QCOMPARE(combo->completer(), nullptr);
            QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
            edit = combo->lineEdit();
        }
        QCOMPARE(edit->maxLength(), max_length);
        // The cast gives null for a missing validator as well as for one of another class.
        QVERIFY(qobject_cast<const platform::Windows1252Validator*>(edit->validator()));
        // Typing stops at the maximum length.
        w.Type(control, QString(max_length + 3, QChar('7')));
        // For Edit2, seven digits are typed and four must remain.
        QCOMPARE(edit->text(), QString(max_length, QChar('7')));
    }

    void mediaCombo() {
        MainWindow w(std::string{});
        QComboBox* media = w.Media();
        QVERIFY(!media->isEditable());
        QCOMPARE(MainWindow::Items(media),
                 (QStringList{"Compact Disk", "Cassette", "Vinyl 33 t.", "Mini CD", "DAT"}));
        // An index of -1 means that no medium is chosen when the window opens.
        QCOMPARE(media->currentIndex(), -1);
        QCOMPARE(media->view()->sizeHintForRow(0), platform::WindowScale()(16));
    }

    void tabOrder() {
        // From the first control of the table's Tab order through every other and back.
        QStringList expected = control_table_test::TabOrder(TForm1::Controls());
        // The first name is repeated at the end to prove that Tab wraps round: for controls A, B,
        // C the expected list is A, B, C, A.
        expected << expected.front();
        MainWindow w(std::string{});
        w.Find<QWidget>(expected.front().toLatin1().constData())->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->objectName()};
        // Bounded by the expected length, so a wrong order or a focus that stays put ends in a
        // failed comparison, not an endless loop.
        while (order.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, expected);
    }

    void labelsNameTheirFields_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("artist") << "Label1"
                                << "ComboBox1";
        QTest::newRow("album") << "Label2"
                               << "ComboBox3";
        QTest::newRow("year") << "Label3"
                              << "Edit2";
        QTest::newRow("media") << "Label4"
                               << "ComboBox2";
    }
    void labelsNameTheirFields() {
        QFETCH(QString, label);
        QFETCH(QString, field);

        MainWindow w(std::string{});
        auto* named = w.Find<QLabel>(label.toLatin1().constData());
        QWidget* control = w.Find<QWidget>(field.toLatin1().constData());
        // The buddy link is checked apart from the accessible name, so a failure shows which of
        // the two is wrong.
        QCOMPARE(named->buddy(), control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), named->text());
    }

    void menuBar() {
        MainWindow w(std::string{});
        auto* bar = w.Find<QMenuBar>("MainMenu1");
        QCOMPARE(bar, w.form().menuBar());
        QStringList texts;
        QStringList names;
        for (QAction* action : bar->actions()) {
            texts << action->text();
            names << action->objectName();
            // Each entry is a plain action on the bar, with no drop-down menu beneath it.
            QCOMPARE(action->menu(), nullptr);
        }
        QCOMPARE(texts, (QStringList{"Visualisation", "Info", "Version"}));
        QCOMPARE(names, (QStringList{"Visualiation1", "Info1", "Version1"}));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
