// What a screen reader finds in the four windows: the Tab order walked with Tab presses, and
// for each control that takes the focus its role and the name a screen reader speaks (a
// combo box's from the label beside it); the result grid as a table with its rows and
// columns; the about window with nothing that takes the focus.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QWindow>
#include <QtTest>
#include <vector>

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

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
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
