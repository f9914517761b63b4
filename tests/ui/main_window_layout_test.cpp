// The main window's frame and controls: caption, hint, place, fixed client size and title
// bar; every control's place and size (scaled), text, hint and settings; the tab order; the
// labels as accessible names; the menu bar.
#include <QAbstractItemView>
#include <QAccessible>
#include <QMenuBar>

#include "platform/accessibility.h"
#include "platform/layout_scale.h"
#include "tests/ui/main_window_fixture.h"

using namespace main_window_test;

class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // The fields are named through the program's accessible interfaces, as in the program.
    void initTestCase() { platform::InstallAccessibility(); }

    void window() {
        MainWindow w(std::string{});
        TForm1& form = w.form();
        const platform::LayoutScale& scale = platform::WindowScale();
        QCOMPARE(form.windowTitle(), QStringLiteral("Phonodex ..."));
        QCOMPARE(form.toolTip(), QStringLiteral("La fenetre principale"));
        QCOMPARE(form.font(), platform::WindowFont());
        QCOMPARE(form.pos(), scale.Point(83, 105));
        QCOMPARE(form.centralWidget()->size(), scale.Size(496, 165));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.size(), form.minimumSize());
        // The menu bar lies above the client area.
        QCOMPARE(form.centralWidget()->y(), form.menuBar()->height());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("design");  // an empty size: sized to its text
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");  // empty: the window's
        QTest::addColumn<int>("alignment");
        const int centred = int(Qt::AlignHCenter | Qt::AlignTop);
        const int left = int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("Label5") << "Label5" << QRect(8, 0, 473, 25) << "Nombre de titres : 0"
                                << "Le nombre de fiches" << centred;
        QTest::newRow("Label1") << "Label1" << QRect(8, 32, 0, 0) << "Artiste :"
                                << "" << left;
        QTest::newRow("ComboBox1") << "ComboBox1" << QRect(128, 32, 353, 24) << ""
                                   << "Le nom de l'artiste" << 0;
        QTest::newRow("Label2") << "Label2" << QRect(8, 64, 113, 25) << "Nom de l'album :"
                                << "" << centred;
        QTest::newRow("ComboBox3") << "ComboBox3" << QRect(128, 64, 353, 24) << ""
                                   << "Le nom de l'album" << 0;
        QTest::newRow("Label3") << "Label3" << QRect(0, 96, 113, 25)
                                << QStringLiteral("Ann\u00e9e :") << "" << centred;
        QTest::newRow("Edit2") << "Edit2" << QRect(128, 96, 65, 25) << ""
                               << QStringLiteral("L'ann\u00e9e de sortie de l'album") << 0;
        QTest::newRow("Label4") << "Label4" << QRect(272, 96, 56, 25) << "Media :"
                                << "" << left;
        QTest::newRow("ComboBox2") << "ComboBox2" << QRect(352, 96, 129, 22) << ""
                                   << QStringLiteral("Le m\u00e9dia utilis\u00e9") << 0;
        QTest::newRow("Button1") << "Button1" << QRect(128, 128, 113, 25) << "Ajouter"
                                 << "Pour ajouter une fiche" << 0;
        QTest::newRow("Button2") << "Button2" << QRect(248, 128, 113, 25) << "Modifier"
                                 << QStringLiteral("Pour modifier une entr\u00e9e") << 0;
        QTest::newRow("Button3") << "Button3" << QRect(368, 128, 113, 25) << "Supprimer"
                                 << QStringLiteral("Pour supprimer une entr\u00e9e") << 0;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, design);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(int, alignment);

        MainWindow w(std::string{});
        QWidget* control = w.Find<QWidget>(name.toLatin1().constData());
        const platform::LayoutScale& scale = platform::WindowScale();
        QCOMPARE(control->parentWidget(), w.form().centralWidget());
        QCOMPARE(control->pos(), scale.Point(design.x(), design.y()));
        QCOMPARE(control->size(), design.isEmpty() ? control->sizeHint()
                                                   : scale.Size(design.width(), design.height()));
        QCOMPARE(control->toolTip(), hint);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(int(label->alignment()), alignment);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->isDefault(), name == "Button1");
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(combo->currentText(), text);
            QCOMPARE(combo->maxVisibleItems(), 8);
        } else {
            QCOMPARE(qobject_cast<QLineEdit*>(control)->text(), text);
        }
    }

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
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QVERIFY(combo->isEditable());
            QCOMPARE(combo->completer(), nullptr);
            QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
            edit = combo->lineEdit();
        }
        QCOMPARE(edit->maxLength(), max_length);
        QVERIFY(qobject_cast<const platform::Windows1252Validator*>(edit->validator()));
        // Typing stops at the maximum length.
        w.Type(control, QString(max_length + 3, QChar('7')));
        QCOMPARE(edit->text(), QString(max_length, QChar('7')));
    }

    void mediaCombo() {
        MainWindow w(std::string{});
        QComboBox* media = w.Media();
        QVERIFY(!media->isEditable());
        QCOMPARE(MainWindow::Items(media),
                 (QStringList{"Compact Disk", "Cassette", "Vinyl 33 t.", "Mini CD", "DAT"}));
        QCOMPARE(media->currentIndex(), -1);
        QCOMPARE(media->view()->sizeHintForRow(0), platform::WindowScale()(16));
    }

    void tabOrder() {
        MainWindow w(std::string{});
        w.Artist()->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{"ComboBox1", "ComboBox3", "Edit2", "ComboBox2", "Button1",
                                     "Button2", "Button3", "ComboBox1"}));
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
            QCOMPARE(action->menu(), nullptr);
        }
        QCOMPARE(texts, (QStringList{"Visualisation", "Info", "Version"}));
        QCOMPARE(names, (QStringList{"Visualiation1", "Info1", "Version1"}));
    }
};

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
