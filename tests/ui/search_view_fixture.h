// The search view under test: a TForm4 over a small catalogue, opened with a fixed clock
// and shown (not modally), with helpers that act as the user does: criteria chosen with
// the keyboard, years and grid cells clicked with the mouse, buttons clicked.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/Unit4.h"
#include "ui/result_grid.h"

namespace search_view_test {

using catalogue::Text;

// An entry line from its four fields, the media code as written (damaged ones included).
inline Text Line(const char* artist, const char* album, const char* year, const char* code) {
    return catalogue::TypedEntryKey(artist, album) + ";" + year + ";" + code;
}

inline catalogue::CatalogueList Catalogue(std::initializer_list<Text> lines) {
    catalogue::CatalogueList list;
    for (const Text& line : lines) {
        list.Add(line);
    }
    return list;
}

// The album of a result line, without its trailing blanks.
inline QString AlbumOf(const Text& result_line) {
    return QString::fromLatin1(
        catalogue::RightTrim(catalogue::ReadField(result_line, catalogue::kResultLine.album)));
}

class SearchView {
public:
    explicit SearchView(int year = 2013) : clock_year(year), form(std::make_unique<TForm4>()) {
        form->SetClock([this] { return clock_year; });
    }

    int clock_year;
    testing_support::ScriptedDialogs boxes;
    std::unique_ptr<TForm4> form;

    template <typename T>
    T* Get(const char* name) const {
        T* widget = form->findChild<T*>(name);
        if (!widget) {
            qFatal("no control %s", name);
        }
        return widget;
    }
    QComboBox* Artists() const { return Get<QComboBox>("ComboBox1"); }
    QComboBox* Media() const { return Get<QComboBox>("ComboBox3"); }
    QListWidget* Years() const { return Get<QListWidget>("ListBox3"); }
    ui::ResultGrid* Grid() const { return Get<ui::ResultGrid>("StringGrid1"); }
    QString CountLabel() const { return Get<QLabel>("Label4")->text(); }

    // The opening as the main window does it, without the modal loop.
    void Open(const catalogue::CatalogueList& catalogue) {
        form->PrepareOpening(catalogue);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void Close() { form->close(); }

    // Chooses item `index` of a criterion with the keyboard.
    static void Choose(QComboBox* combo, int index) {
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        QCOMPARE(combo->currentIndex(), index);
    }
    void ChooseArtist(int index) { Choose(Artists(), index); }
    void ChooseMedia(int index) { Choose(Media(), index); }

    // Clicks the row of the year list that shows `text` ("Toutes" or a year).
    void ClickYear(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QList<QListWidgetItem*> found = Years()->findItems(text, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        Years()->scrollToItem(found.front());
        QTest::mouseClick(Years()->viewport(), Qt::LeftButton, modifiers,
                          Years()->visualItemRect(found.front()).center());
    }
    // The texts of the selected rows of the year list, top to bottom.
    QStringList SelectedYears() const {
        QStringList texts;
        for (int row = 0; row < Years()->count(); ++row) {
            if (Years()->item(row)->isSelected()) {
                texts << Years()->item(row)->text();
            }
        }
        return texts;
    }

    void Click(const char* button) { QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton); }
    void Search() { Click("Button1"); }
    // A search with "TOUS", "Tous" and "Toutes".
    void SearchAll() {
        ChooseArtist(0);
        ChooseMedia(0);
        ClickYear("Toutes");
        Search();
    }

    // The centre of a grid cell in the grid's viewport, scrolled into view.
    QPoint CellCentre(int row, int column) const {
        const QModelIndex index = Grid()->model()->index(row, column);
        Grid()->scrollTo(index);
        return Grid()->visualRect(index).center();
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
    }
    void DragCells(int row, int column, int to_row, int to_column) {
        QTest::mousePress(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseMove(Grid()->viewport(), CellCentre(to_row, to_column));
        QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(to_row, to_column));
    }
    QString Cell(int row, int column) const {
        return Grid()->model()->index(row, column).data().toString();
    }

    // The albums of the result list, in its order.
    QStringList ResultAlbums() const {
        QStringList albums;
        for (std::size_t i = 0; i < form->ResultList().Count(); ++i) {
            albums << AlbumOf(form->ResultList().Get(i));
        }
        return albums;
    }
    // The albums that the grid shows, row by row.
    QStringList GridAlbums() const {
        QStringList albums;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row) {
            albums << Cell(row, 2).trimmed();
        }
        return albums;
    }
};

}  // namespace search_view_test
