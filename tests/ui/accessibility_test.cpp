// What a screen reader finds in the four windows: the Tab order walked with Tab presses, and
// for each control that takes the focus its role and the name a screen reader speaks (a
// combo box's from the label beside it); the result grid as a table with its rows and
// columns; the about window with nothing that takes the focus and described by all its
// labels. The text items a screen reader asks an edit for (the word at the caret, ...), as a
// table; what the fields read as their values; the announcements of the commands.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <vector>

#include "platform/accessibility.h"
#include "platform/keyboard.h"
#include "platform/message_dialog.h"
#include "platform/text_boundaries.h"
#include "tests/support/announcements.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/ui/search_view_fixture.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/result_grid.h"

namespace {

struct Stop {
    QAccessible::Role role;
    QString name;
    bool operator==(const Stop&) const = default;
};

QAccessibleInterface* Accessible(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface) {
        qFatal("no accessible interface");
    }
    return iface;
}

// The texts of the labels that label the widget.
QStringList Labels(QWidget* widget) {
    QStringList labels;
    for (const auto& [label, relation] : Accessible(widget)->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name);
    }
    return labels;
}

// What a screen reader speaks for the focused control: a combo box by its label (Qt names
// it after its current text), any other control by its name.
Stop Spoken(QWidget* widget) {
    QAccessibleInterface* iface = Accessible(widget);
    if (iface->role() == QAccessible::ComboBox) {
        return {iface->role(), Labels(widget).join(' ')};
    }
    return {iface->role(), iface->text(QAccessible::Name)};
}

QString Describe(const std::vector<Stop>& stops) {
    QStringList texts;
    for (const Stop& stop : stops) {
        texts << QStringLiteral("%1 \"%2\"").arg(int(stop.role), 0, 16).arg(stop.name);
    }
    return texts.join(", ");
}

// Puts the focus on `first`, presses Tab once per stop through the window system and
// returns the focused controls as spoken, the last one after coming round again.
std::vector<Stop> WalkTabOrder(QWidget* window, QWidget* first, std::size_t stops) {
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("the window did not become active");
    }
    first->setFocus(Qt::TabFocusReason);
    std::vector<Stop> seen{Spoken(QApplication::focusWidget())};
    for (std::size_t i = 0; i < stops; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        seen.push_back(Spoken(QApplication::focusWidget()));
    }
    return seen;
}

void CompareWalk(const std::vector<Stop>& seen, std::vector<Stop> expected) {
    expected.push_back(expected.front());
    QVERIFY2(seen == expected, qPrintable("seen: " + Describe(seen)));
}

// The names of the buttons of `window` that a screen reader reads as default.
QStringList DefaultButtons(QWidget* window) {
    QStringList names;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (Accessible(button)->state().defaultButton) {
            names << button->text();
        }
    }
    return names;
}

// Puts the focus on `first` and presses Tab `stops` times; returns, at each stop, the names
// of the buttons read as default.
std::vector<QStringList> DefaultButtonsOnTheWay(QWidget* window, QWidget* first,
                                                std::size_t stops) {
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("the window did not become active");
    }
    first->setFocus(Qt::TabFocusReason);
    std::vector<QStringList> seen{DefaultButtons(window)};
    for (std::size_t i = 0; i < stops; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        seen.push_back(DefaultButtons(window));
    }
    return seen;
}

QAccessibleTextInterface* TextOf(QWidget* widget) {
    QAccessibleTextInterface* text = Accessible(widget)->textInterface();
    if (!text) {
        qFatal("no text interface");
    }
    return text;
}

// The item of a text query, as the interface answers it.
platform::TextItem Query(QAccessibleTextInterface* text, int offset,
                         QAccessible::TextBoundaryType boundary) {
    platform::TextItem item;
    item.text = text->textAtOffset(offset, boundary, &item.start, &item.end);
    return item;
}

}  // namespace

Q_DECLARE_METATYPE(platform::TextItem)
Q_DECLARE_METATYPE(platform::TextSide)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // The program's accessible interfaces and key rules, installed as the program installs
    // them: Enter acts the same under every theme.
    void initTestCase() {
        platform::InstallAccessibility();
        platform::InstallKeyboard(*qApp);
    }

    void mainWindowFieldsAreSpokenByTheirLabels() {
        main_window_test::MainWindow w;
        const std::vector<Stop> seen = WalkTabOrder(&w.form(), w.Artist(), 7);
        CompareWalk(seen, {{QAccessible::ComboBox, "Artiste :"},
                           {QAccessible::ComboBox, "Nom de l'album :"},
                           {QAccessible::EditableText, QString::fromUtf8("Année :")},
                           {QAccessible::ComboBox, "Media :"},
                           {QAccessible::Button, "Ajouter"},
                           {QAccessible::Button, "Modifier"},
                           {QAccessible::Button, "Supprimer"}});
        // The edit part of an editable combo box is read by the combo box's label, and has
        // no name that would be read as its text when it is empty.
        QCOMPARE(Accessible(w.Album()->lineEdit())->text(QAccessible::Name), QString());
        QCOMPARE(Labels(w.Album()->lineEdit()), QStringList{"Nom de l'album :"});
    }

    void searchViewCriteriaListAndGridAreNamed() {
        search_view_test::SearchView view;
        view.Open(search_view_test::Catalogue(
            {search_view_test::Line("ABBA", "ARRIVAL", "1976", "2"),
             search_view_test::Line("CLASH", "LONDON CALLING", "1979", "0")}));
        view.SearchAll();
        const std::vector<Stop> seen = WalkTabOrder(view.form.get(), view.Artists(), 7);
        CompareWalk(seen, {{QAccessible::ComboBox, "Nom de l'artiste :"},
                           {QAccessible::ComboBox, QString::fromUtf8("Média :")},
                           {QAccessible::List, QString::fromUtf8("Année de sortie :")},
                           {QAccessible::Button, "Recherche"},
                           {QAccessible::Button, QString::fromUtf8("Efface sélection")},
                           {QAccessible::Button, "Efface tout"},
                           {QAccessible::Table, QString::fromUtf8("Résultats de la recherche")}});

        QAccessibleTableInterface* table = Accessible(view.Grid())->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 4);
        QCOMPARE(table->cellAt(1, 2)->text(QAccessible::Name),
                 QString("LONDON CALLING").leftJustified(30));
    }

    void versionListIsNamed() {
        TForm3 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* list = form.findChild<QListView*>("ListBox1");
        CompareWalk(WalkTabOrder(&form, list, 1), {{QAccessible::List, "Historique des versions"}});
    }

    void textItems_data() {
        using platform::TextItem;
        using platform::TextSide;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
        QTest::addColumn<TextSide>("side");
        QTest::addColumn<TextItem>("expected");
        const auto word = QAccessible::WordBoundary;
        const auto character = QAccessible::CharBoundary;
        const auto sentence = QAccessible::SentenceBoundary;
        const auto line = QAccessible::LineBoundary;
        // Qt 6.4's own answer never returns for the word or sentence at the end of a text.
        QTest::newRow("word at the end")
            << "1976" << 4 << word << TextSide::At << TextItem{0, 4, "1976"};
        QTest::newRow("word at -1, the end")
            << "1976" << -1 << word << TextSide::At << TextItem{0, 4, "1976"};
        QTest::newRow("sentence at the end")
            << "1976" << 4 << sentence << TextSide::At << TextItem{0, 4, "1976"};
        QTest::newRow("word inside")
            << "1976" << 2 << word << TextSide::At << TextItem{0, 4, "1976"};
        QTest::newRow("no word before the first")
            << "1976" << 4 << word << TextSide::Before << TextItem{0, 0, ""};
        QTest::newRow("no word after the last")
            << "1976" << 0 << word << TextSide::After << TextItem{4, 4, ""};
        QTest::newRow("word takes its blank")
            << "ABBA GOLD" << 4 << word << TextSide::At << TextItem{0, 5, "ABBA "};
        QTest::newRow("second word")
            << "ABBA GOLD" << 5 << word << TextSide::At << TextItem{5, 9, "GOLD"};
        QTest::newRow("last word at the end")
            << "ABBA GOLD" << 9 << word << TextSide::At << TextItem{5, 9, "GOLD"};
        QTest::newRow("word before")
            << "ABBA GOLD" << 6 << word << TextSide::Before << TextItem{0, 5, "ABBA "};
        QTest::newRow("word after")
            << "ABBA GOLD" << 1 << word << TextSide::After << TextItem{5, 9, "GOLD"};
        QTest::newRow("blanks before the first word")
            << "  AB" << 1 << word << TextSide::At << TextItem{0, 2, "  "};
        QTest::newRow("character")
            << "1976" << 3 << character << TextSide::At << TextItem{3, 4, "6"};
        QTest::newRow("no character at the end")
            << "1976" << 4 << character << TextSide::At << TextItem{4, 4, ""};
        QTest::newRow("character before the end")
            << "1976" << 4 << character << TextSide::Before << TextItem{3, 4, "6"};
        QTest::newRow("second sentence")
            << "Un. Deux." << 6 << sentence << TextSide::At << TextItem{4, 9, "Deux."};
        QTest::newRow("line is the whole text")
            << "ABBA GOLD" << 3 << line << TextSide::At << TextItem{0, 9, "ABBA GOLD"};
        QTest::newRow("no line after the one")
            << "ABBA GOLD" << 3 << line << TextSide::After << TextItem{9, 9, ""};
        QTest::newRow("empty text") << "" << 0 << word << TextSide::At << TextItem{0, 0, ""};
        QTest::newRow("offset past the end")
            << "1976" << 5 << word << TextSide::At << TextItem{-1, -1, ""};
    }

    void textItems() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QAccessible::TextBoundaryType, boundary);
        QFETCH(platform::TextSide, side);
        QFETCH(platform::TextItem, expected);
        const platform::TextItem item = platform::TextItemOf(text, offset, boundary, side);
        QVERIFY2(
            item == expected,
            qPrintable(
                QStringLiteral("[%1, %2) \"%3\"").arg(item.start).arg(item.end).arg(item.text)));
    }

    // Text that an assistive tool sets in a field goes in as a paste does: what the file
    // cannot hold is dropped, the length kept.
    void textSetThroughTheInterfaceKeepsTheFieldsRules() {
        main_window_test::MainWindow w;
        QLineEdit* album = w.Album()->lineEdit();
        QAccessibleEditableTextInterface* editable = Accessible(album)->editableTextInterface();
        QVERIFY(editable);
        editable->replaceText(0, int(album->text().size()), QString::fromUtf8("Dvořák op. 9"));
        QCOMPARE(album->text(), QString::fromUtf8("Dvoák op. 9"));
        editable->replaceText(0, 5, QStringLiteral("X"));
        QCOMPARE(album->text(), QStringLiteral("X op. 9"));
        editable->deleteText(0, 2);
        QCOMPARE(album->text(), QStringLiteral("op. 9"));
        editable->insertText(0, QString(40, QLatin1Char('A')));
        QCOMPARE(album->text().size(), qsizetype(30));
    }

    void fieldsReadTheirValuesWhole() {
        main_window_test::MainWindow w;
        // The year edit answers the word at its end (a word move to the end), as one run
        // of attributes over the whole text.
        QAccessibleTextInterface* year = TextOf(w.Year());
        QCOMPARE(w.Year()->text(), QString("1976"));
        QCOMPARE(Query(year, 4, QAccessible::WordBoundary), (platform::TextItem{0, 4, "1976"}));
        w.Year()->setCursorPosition(4);
        QCOMPARE(Query(year, -2, QAccessible::WordBoundary), (platform::TextItem{0, 4, "1976"}));
        int start = -1;
        int end = -1;
        year->attributes(2, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 4));
        // The edit parts of the editable combo boxes answer the same way.
        QCOMPARE(Query(TextOf(w.Album()->lineEdit()), 7, QAccessible::WordBoundary),
                 (platform::TextItem{0, 7, "ARRIVAL"}));
        // A drop-down list reads its chosen item as its text.
        QCOMPARE(TextOf(w.Media())->text(0, -1), QString("Cassette"));
        // An empty artist reads as empty: its edit part has no name to stand for its text.
        w.Type(w.Artist(), QString());
        QAccessibleInterface* artist_edit = Accessible(w.Artist()->lineEdit());
        QCOMPARE(artist_edit->text(QAccessible::Value), QString());
        QCOMPARE(artist_edit->text(QAccessible::Name), QString());
        QCOMPARE(Labels(w.Artist()->lineEdit()), QStringList{"Artiste :"});
    }

    void mainWindowCommandsAnnounceTheirOutcome() {
        main_window_test::MainWindow w;
        QWidget* window = &w.form();
        w.Type(w.Artist(), "queen");
        w.Type(w.Album(), "news");
        w.Type(w.Year(), "1977");
        w.Click("Button1");
        QCOMPARE(testing_support::LastAnnouncement(window),
                 QString("Nombre de titres : 7, QUEEN, NEWS, 1977, Cassette"));
        w.Type(w.Year(), "1978");
        w.Click("Button2");
        QCOMPARE(testing_support::LastAnnouncement(window), QString("QUEEN, NEWS, 1978, Cassette"));
        w.Click("Button3");
        // The deleted entry's year and medium stay in their fields.
        QCOMPARE(testing_support::LastAnnouncement(window),
                 QString("Nombre de titres : 6, ABBA, ARRIVAL, 1976, Cassette"));
    }

    void mediaChosenWithTheKeysIsAnnounced() {
        main_window_test::MainWindow w;
        w.Media()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Media(), Qt::Key_Down);
        QCOMPARE(testing_support::LastAnnouncement(w.Media()), QString("Vinyl 33 t."));
        QTest::keyClick(w.Media(), Qt::Key_Up);
        QCOMPARE(testing_support::LastAnnouncement(w.Media()), QString("Cassette"));
    }

    void searchViewAnnouncesTheResultCount() {
        search_view_test::SearchView view;
        view.Open(search_view_test::Catalogue(
            {search_view_test::Line("ABBA", "ARRIVAL", "1976", "2"),
             search_view_test::Line("CLASH", "LONDON CALLING", "1979", "0")}));
        QWidget* window = view.form.get();
        view.SearchAll();
        QCOMPARE(testing_support::LastAnnouncement(window), QString("Nombre de titres : 2"));
        view.Click("Button3");
        QCOMPARE(testing_support::LastAnnouncement(window), QString("Nombre de titres : 1"));
        view.Click("Button2");
        QCOMPARE(testing_support::LastAnnouncement(window), QString("Nombre de titres : 0"));
    }

    // Tab over every control and back to the first: the button read as default is always
    // the one Enter runs from the fields, and a focused button still runs itself on Enter.
    void oneDefaultButtonWhereverTheFocusIs() {
        main_window_test::MainWindow w;
        for (const QStringList& defaults : DefaultButtonsOnTheWay(&w.form(), w.Artist(), 7)) {
            QCOMPARE(defaults, QStringList{"Ajouter"});
        }
        search_view_test::SearchView view;
        view.Open(
            search_view_test::Catalogue({search_view_test::Line("ABBA", "ARRIVAL", "1976", "2")}));
        view.SearchAll();
        for (const QStringList& defaults :
             DefaultButtonsOnTheWay(view.form.get(), view.Artists(), 7)) {
            QCOMPARE(defaults, QStringList{"Recherche"});
        }
        // "Efface tout" with the focus runs itself, not "Recherche".
        auto* clear_all = view.Get<QPushButton>("Button2");
        clear_all->setFocus(Qt::TabFocusReason);
        QTest::keyClick(clear_all, Qt::Key_Return);
        QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
        // Enter in a criterion runs "Recherche".
        view.Artists()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.Artists(), Qt::Key_Return);
        QCOMPARE(view.CountLabel(), QString("Nombre de titres : 1"));
    }

    // A box is read by its caption and its message once: the message is its description,
    // and the label that shows it labels the box, so that it is not read again as a text
    // of the box that labels nothing.
    void boxMessageIsReadOnce() {
        platform::MessageDialog box(
            "Confirmation", QStyle::SP_MessageBoxQuestion,
            QString::fromUtf8("Modification de\nAnnée 2007 en 2008"),
            {{"&Oui", platform::Answer::Yes}, {"&Non", platform::Answer::No}}, 0, 1);
        QAccessibleInterface* alert = Accessible(&box);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), QString("Confirmation"));
        QCOMPARE(alert->text(QAccessible::Description),
                 QString::fromUtf8("Modification de\nAnnée 2007 en 2008"));
        auto* text = box.findChild<QLabel*>("text");
        QVERIFY(text);
        QCOMPARE(Accessible(text)->text(QAccessible::Name), alert->text(QAccessible::Description));
        const auto labelled = Accessible(text)->relations(QAccessible::Labelled);
        QCOMPARE(labelled.size(), 1);
        QCOMPARE(labelled.front().first->object(), &box);
        // The message reads as it shows: an ampersand in it is no access letter.
        platform::MessageDialog ampersand("Avertissement", QStyle::SP_MessageBoxWarning,
                                          "SIMON & GARFUNKEL", {{"&OK", platform::Answer::Ok}}, 0,
                                          0);
        QCOMPARE(ampersand.findChild<QLabel*>("text")->text(), QString("SIMON & GARFUNKEL"));
    }

    // An announcement is a window of its own, so that a screen reader speaks it alone and
    // not after the name and texts of the dialog it comes from; it never reaches the
    // screen and never keeps the program running.
    void announcementIsAWindowOfItsOwn() {
        search_view_test::SearchView view;
        view.Open(
            search_view_test::Catalogue({search_view_test::Line("ABBA", "ARRIVAL", "1976", "2")}));
        view.SearchAll();
        auto* notification = view.form->findChild<QWidget*>("phonodex_notification");
        QVERIFY(notification);
        QAccessibleInterface* iface = Accessible(notification);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), QString("Nombre de titres : 1"));
        QVERIFY(!iface->state().invisible);
        QCOMPARE(iface->parent()->role(), QAccessible::Application);
        QVERIFY(notification->testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(!notification->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(notification->windowType() != Qt::Window);
    }

    // Shift with an arrow moves the anchor: the row reached and the number of rows selected
    // are announced; the current cell, which the screen reader follows, stays.
    void gridSelectingKeysAnnounceTheRowAndTheSelection() {
        search_view_test::SearchView view;
        view.Open(search_view_test::Catalogue(
            {search_view_test::Line("ABBA", "ARRIVAL", "1976", "2"),
             search_view_test::Line("ABBA", "GOLD", "1992", "1"),
             search_view_test::Line("CLASH", "LONDON CALLING", "1979", "0")}));
        view.SearchAll();
        ui::ResultGrid* grid = view.Grid();
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        const QString gold = view.Cell(1, 3);
        QCOMPARE(testing_support::LastAnnouncement(grid),
                 QString::fromUtf8("ABBA, 1992, GOLD, %1, 2 lignes sélectionnées").arg(gold));
        QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(testing_support::LastAnnouncement(grid),
                 QString::fromUtf8("ABBA, 1976, ARRIVAL, %1, 1 ligne sélectionnée")
                     .arg(view.Cell(0, 3)));
        QCOMPARE(grid->CurrentCell(), (ui::GridCell{0, 0}));
        // A plain move is no selection to tell: the screen reader reads the new row itself.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(testing_support::LastAnnouncement(grid),
                 QString::fromUtf8("ABBA, 1976, ARRIVAL, %1, 1 ligne sélectionnée")
                     .arg(view.Cell(0, 3)));
    }

    void gridColumnsAreNamedWithoutAHeader() {
        search_view_test::SearchView view;
        view.Open(
            search_view_test::Catalogue({search_view_test::Line("ABBA", "ARRIVAL", "1976", "2")}));
        view.SearchAll();
        QAccessibleTableInterface* table = Accessible(view.Grid())->tableInterface();
        QStringList names;
        for (int column = 0; column < table->columnCount(); ++column) {
            names << table->columnDescription(column);
        }
        QCOMPARE(names,
                 (QStringList{"Artiste", QString::fromUtf8("Année"), "Nom de l'album", "Media"}));
        QVERIFY(view.Grid()->horizontalHeader()->isHidden());
    }

    void aboutWindowIsDescribedByAllItsLabels() {
        TForm2 form;
        QCOMPARE(Accessible(&form)->text(QAccessible::Description),
                 QString("Phonodex ... Version 2.0a du 04/01/99 Par Ludo Microsillon"));
    }

    void aboutWindowHasNothingThatTakesTheFocus() {
        TForm2 form;
        QCOMPARE(Accessible(&form)->text(QAccessible::Name), QString("Info ..."));
        for (QWidget* child : form.findChildren<QWidget*>()) {
            QVERIFY2(!child->focusPolicy(), qPrintable(child->objectName()));
        }
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
