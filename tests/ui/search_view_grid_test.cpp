// The search view's result grid, its selection and the two removal commands, driven as a
// user drives them.
#include <QHeaderView>
#include <QtTest>

#include "platform/layout_scale.h"
#include "tests/ui/search_view_fixture.h"

using search_view_test::Catalogue;
using search_view_test::Line;
using search_view_test::SearchView;

namespace {

// One album per medium, media code 0, and codes 7 and 9 that name no medium. In result
// order the albums count UN to HUIT.
catalogue::CatalogueList Collection() {
    return Catalogue({
        Line("ALPHA", "UN", "1970", "1"),
        Line("ALPHA", "DEUX", "1971", "2"),
        Line("BRAVO", "TROIS", "1972", "3"),
        Line("BRAVO", "QUATRE", "1973", "4"),
        Line("CHARLIE", "CINQ", "1974", "5"),
        Line("CHARLIE", "SIX", "1975", "0"),
        Line("DELTA", "SEPT", "1976", "7"),
        Line("ECHO", "HUIT", "1977", "9"),
    });
}

const QStringList kAllAlbums = {"UN", "DEUX", "TROIS", "QUATRE", "CINQ", "SIX", "SEPT", "HUIT"};

// Acts on the grid: "click r c", "shift r c" (a click with Shift) or "drag r c r2 c2",
// several separated by ";".
void Gesture(SearchView& view, const QString& gestures) {
    for (const QString& gesture : gestures.split(';', Qt::SkipEmptyParts)) {
        const QStringList word = gesture.split(' ', Qt::SkipEmptyParts);
        auto at = [&](int i) { return word[i].toInt(); };
        if (word[0] == "click") {
            view.ClickCell(at(1), at(2));
        } else if (word[0] == "shift") {
            view.ClickCell(at(1), at(2), Qt::ShiftModifier);
        } else {
            view.DragCells(at(1), at(2), at(3), at(4));
        }
    }
}

struct Span {
    int top;
    int bottom;
};

Span SelectedRows(const SearchView& view) {
    return {view.Grid()->SelectionTop(), view.Grid()->SelectionBottom()};
}

}  // namespace

class SearchViewGridTest : public QObject {
    Q_OBJECT
private slots:
    void cellsAndColumns();
    void removeSelection_data();
    void removeSelection();
    void selectionAcrossRefreshes();
    void removeOneOfTwoIdenticalLines();
    void removeLastLineAndClearAll();
    void damagedMediaCodeStopsRefresh_data();
    void damagedMediaCodeStopsRefresh();
    void removalAfterStoppedSearch();
};

void SearchViewGridTest::cellsAndColumns() {
    SearchView view;
    view.Open(Collection());
    ui::ResultGrid* grid = view.Grid();
    const platform::LayoutScale& scale = platform::WindowScale();
    QVERIFY(grid->isHidden());
    QCOMPARE(grid->columnWidth(0), scale(100));

    view.SearchAll();
    QVERIFY(!grid->isHidden());
    QCOMPARE(grid->model()->rowCount(), 8);
    QCOMPARE(grid->model()->columnCount(), 4);
    QCOMPARE(QList<int>({grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2),
                         grid->columnWidth(3)}),
             QList<int>({scale(150), scale(40), scale(280), scale(100)}));
    QCOMPARE(grid->rowHeight(0), scale(16));
    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(grid->verticalHeader()->isHidden());
    QVERIFY(!grid->showGrid());
    QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));

    // Fields keep their blanks; the media column names the medium by its code.
    QCOMPARE(view.Cell(0, 0), QString("ALPHA").leftJustified(20));
    QCOMPARE(view.Cell(0, 1), QString("1970"));
    QCOMPARE(view.Cell(0, 2), QString("UN").leftJustified(30));
    QStringList media;
    for (int row = 0; row < 8; ++row) {
        media << view.Cell(row, 3);
    }
    QCOMPARE(media, QStringList({"Compact Disk", "Cassette", "Vinyl 33 t.", "Mini CD", "DAT",
                                 "Tous", "", ""}));
    QCOMPARE(view.GridAlbums(), kAllAlbums);
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 8"));
}

void SearchViewGridTest::removeSelection_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QStringList>("first");   // after one "Efface sélection"
    QTest::addColumn<QStringList>("second");  // after a second one
    QTest::newRow("never clicked")
        << "" << QStringList{"DEUX", "TROIS", "QUATRE", "CINQ", "SIX", "SEPT", "HUIT"}
        << QStringList{"TROIS", "QUATRE", "CINQ", "SIX", "SEPT", "HUIT"};
    QTest::newRow("rows 2 to 4 by Shift-click")
        << "click 2 1; shift 4 3" << QStringList{"UN", "DEUX", "SIX", "SEPT", "HUIT"}
        << QStringList{"UN", "DEUX", "SEPT", "HUIT"};
    QTest::newRow("rows 4 to 2 by drag")
        << "drag 4 3 2 0" << QStringList{"UN", "DEUX", "SIX", "SEPT", "HUIT"}
        << QStringList{"UN", "DEUX", "SIX", "SEPT"};
    QTest::newRow("last row, whose row goes")
        << "click 7 2" << QStringList{"UN", "DEUX", "TROIS", "QUATRE", "CINQ", "SIX", "SEPT"}
        << QStringList{"UN", "DEUX", "TROIS", "QUATRE", "CINQ", "SIX"};
}

void SearchViewGridTest::removeSelection() {
    QFETCH(QString, gesture);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    SearchView view;
    view.Open(Collection());
    view.SearchAll();
    Gesture(view, gesture);
    view.Click("Button3");
    QCOMPARE(view.ResultAlbums(), first);
    QCOMPARE(view.GridAlbums(), first);
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : %1").arg(first.size()));
    // Fewer rows: the selection is the current cell alone.
    QCOMPARE(view.Grid()->AnchorCell(), view.Grid()->CurrentCell());
    view.Click("Button3");
    QCOMPARE(view.ResultAlbums(), second);
    QVERIFY(view.boxes.shown().empty());
}

void SearchViewGridTest::selectionAcrossRefreshes() {
    SearchView view;
    view.Open(Collection());
    view.SearchAll();
    Gesture(view, "click 1 0; shift 3 2");
    const ui::GridCell current{1, 0};
    const ui::GridCell anchor{3, 2};
    QCOMPARE(view.Grid()->selectionModel()->selectedIndexes().size(), 9);

    // A search that finds nothing keeps the number of rows and so the selection.
    view.ClickYear("Toutes", Qt::ControlModifier);
    view.Search();
    QCOMPARE(view.Grid()->CurrentCell(), current);
    QCOMPARE(view.Grid()->AnchorCell(), anchor);

    // Hiding the grid and showing it again with as many rows keeps it too.
    view.Click("Button2");
    QVERIFY(view.Grid()->isHidden());
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
    view.SearchAll();
    QCOMPARE(view.Grid()->CurrentCell(), current);
    QCOMPARE(view.Grid()->AnchorCell(), anchor);
    QCOMPARE(view.Grid()->selectionModel()->selectedIndexes().size(), 9);

    // A search that adds rows shrinks it to the current cell.
    view.Search();
    QCOMPARE(view.Grid()->model()->rowCount(), 16);
    QCOMPARE(view.Grid()->CurrentCell(), current);
    QCOMPARE(view.Grid()->AnchorCell(), current);
    QCOMPARE(view.Grid()->selectionModel()->selectedIndexes().size(), 1);
}

void SearchViewGridTest::removeOneOfTwoIdenticalLines() {
    SearchView view;
    view.Open(Collection());
    view.SearchAll();
    view.Search();
    QCOMPARE(view.GridAlbums().mid(0, 3), QStringList({"UN", "UN", "DEUX"}));
    view.ClickCell(1, 2);
    view.Click("Button3");
    QCOMPARE(view.ResultAlbums().mid(0, 3), QStringList({"UN", "DEUX", "DEUX"}));
    QCOMPARE(view.ResultAlbums().size(), 15);
}

void SearchViewGridTest::removeLastLineAndClearAll() {
    SearchView view;
    view.Open(Collection());
    view.ChooseArtist(5);  // ECHO
    view.ClickYear("Toutes");
    view.Search();
    QCOMPARE(view.GridAlbums(), QStringList({"HUIT"}));
    view.Click("Button3");
    QVERIFY(view.Grid()->isHidden());
    QVERIFY(view.ResultAlbums().isEmpty());
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
    // With the grid hidden, neither command changes anything.
    view.Click("Button3");
    view.Click("Button2");
    QVERIFY(view.Grid()->isHidden());
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));

    view.SearchAll();
    view.Click("Button2");
    QVERIFY(view.Grid()->isHidden());
    QVERIFY(view.ResultAlbums().isEmpty());
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
    QVERIFY(view.boxes.shown().empty());
}

void SearchViewGridTest::damagedMediaCodeStopsRefresh_data() {
    QTest::addColumn<QString>("before");  // what empties the result list first, if anything
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("count");
    QTest::newRow("more lines") << "" << QStringList{"AAA", "MMM", "ZZZ", "", ""} << "3";
    // The hidden grid kept its rows and cells.
    QTest::newRow("after Efface tout") << "Button2" << QStringList{"AAA", "MMM"} << "0";
    QTest::newRow("after removing every line") << "Button3" << QStringList{"AAA", "MMM"} << "0";
}

void SearchViewGridTest::damagedMediaCodeStopsRefresh() {
    QFETCH(QString, before);
    QFETCH(QStringList, grid);
    QFETCH(QString, count);
    SearchView view;
    view.Open(Catalogue({Line("AAA", "AAA", "1970", "1"), Line("MMM", "MMM", "1980", "x"),
                         Line("ZZZ", "ZZZ", "1990", "3")}));
    view.ClickYear("1990");
    view.Search();
    view.Search();
    view.Search();
    QCOMPARE(view.GridAlbums(), QStringList({"ZZZ", "ZZZ", "ZZZ"}));
    if (!before.isEmpty()) {
        Gesture(view, "click 0 0; shift 2 3");
        view.Click(before.toLatin1());
        QVERIFY(view.Grid()->isHidden());
    }

    // Media "Tous" reads no media code, so the search finds AAA and MMM; the refresh then
    // stops on MMM's row.
    view.ClickYear("1970");
    view.ClickYear("1980", Qt::ControlModifier);
    view.Search();
    QCOMPARE(view.boxes.Texts(), QStringList({"'x' n'est pas une valeur entière correcte."}));
    QVERIFY(!view.Grid()->isHidden());
    QCOMPARE(view.GridAlbums(), grid);
    QCOMPARE(view.Cell(0, 3), QString("Compact Disk"));
    QCOMPARE(view.Cell(1, 3), QString("Vinyl 33 t."));  // the row's old media cell
    QCOMPARE(view.CountLabel(), "Nombre de titres : " + count);

    // Once MMM is removed, the refresh shows the whole list again.
    view.ClickCell(1, 0);
    view.Click("Button3");
    QCOMPARE(view.boxes.Texts().size(), 1);
    QCOMPARE(view.GridAlbums(), view.ResultAlbums());
    QVERIFY(!view.ResultAlbums().contains("MMM"));
    QCOMPARE(view.Cell(0, 3), QString("Compact Disk"));
}

void SearchViewGridTest::removalAfterStoppedSearch() {
    SearchView view;
    view.Open(Catalogue({Line("AAA", "AAA", "1970", "1"), Line("MMM", "MMM", "1980", "x"),
                         Line("ZZZ", "ZZZ", "1990", "1")}));
    view.ChooseArtist(3);  // ZZZ
    view.ClickYear("Toutes");
    view.Search();
    view.Search();
    QCOMPARE(view.GridAlbums(), QStringList({"ZZZ", "ZZZ"}));

    // "Compact Disk" reads MMM's media code: the search stops there with AAA found, and
    // the grid and the count still show the two ZZZ.
    view.ChooseArtist(0);
    view.ChooseMedia(1);
    view.Search();
    QCOMPARE(view.boxes.Texts(), QStringList({"'x' n'est pas une valeur entière correcte."}));
    QCOMPARE(view.ResultAlbums(), QStringList({"AAA", "ZZZ", "ZZZ"}));
    QCOMPARE(view.GridAlbums(), QStringList({"ZZZ", "ZZZ"}));
    QCOMPARE(view.Cell(0, 0), QString("ZZZ").leftJustified(20));
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 2"));

    // Row 0 is marked on the result list as it is now: AAA goes.
    view.ClickCell(0, 2);
    view.Click("Button3");
    QCOMPARE(view.ResultAlbums(), QStringList({"ZZZ", "ZZZ"}));
    QCOMPARE(view.GridAlbums(), QStringList({"ZZZ", "ZZZ"}));
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 2"));
}

QTEST_MAIN(SearchViewGridTest)
#include "search_view_grid_test.moc"
