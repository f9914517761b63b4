// The search view's window, its opening and its search, driven as a user drives them.
#include <QApplication>
#include <QtTest>

#include "platform/layout_scale.h"
#include "tests/ui/control_table_check.h"
#include "tests/ui/search_view_fixture.h"

using search_view_test::Catalogue;
using search_view_test::Line;
using search_view_test::SearchView;

namespace {

// Media code 0 (HELP), an artist stored as "TOUS", albums of 1949 and 2051.
catalogue::CatalogueList Collection() {
    // The albums are not listed in result order: ARRIVAL (1976) stands before WATERLOO (1974) and
    // FUTUR after VIEUX, so kAllAlbums also checks the sorting. 1949 and 2051 have no row in the
    // year list, which leaves "Toutes" as the way to find ANCIEN and LOINTAIN. Tests pick artists
    // by position in the sorted box (1 ABBA, 2 BEATLES, 4 the stored TOUS), so a new artist here
    // shifts those numbers.
    return Catalogue({
        Line("ABBA", "ARRIVAL", "1976", "1"),
        Line("ABBA", "WATERLOO", "1974", "3"),
        Line("BEATLES", "ABBEY ROAD", "1969", "1"),
        Line("BEATLES", "HELP", "1965", "0"),
        Line("TOUS", "ENSEMBLE", "1990", "2"),
        Line("VIEUX", "ANCIEN", "1949", "1"),
        Line("FUTUR", "LOINTAIN", "2051", "1"),
        Line("ZAZ", "RECTO VERSO", "2013", "1"),
    });
}

// Every album of Collection() in result order: by artist, then year, then album.
const QStringList kAllAlbums = {"WATERLOO", "ARRIVAL",  "HELP",   "ABBEY ROAD",
                                "LOINTAIN", "ENSEMBLE", "ANCIEN", "RECTO VERSO"};

// Sets the year list as a user would: "keep" leaves it as opened; "none" Ctrl-clicks away
// the current year; else comma-separated rows, the first clicked and the others Ctrl-clicked,
// where "a-b" clicks a and Shift-clicks b.
void SetYears(SearchView& view, const QString& years) {
    if (years == "keep") {
        return;
    }
    if (years == "none") {
        // Ctrl-click toggles one row, so this empties the selection only while the clock year is
        // the one selected row, as it is right after an opening with a year the list contains.
        view.ClickYear(QString::number(view.clock_year), Qt::ControlModifier);
        return;
    }
    // The first click carries no modifier and so replaces whatever the opening selected; the later
    // ones add to it. "1965,1976" clicks 1965, which drops 2013, then Ctrl-clicks 1976.
    bool first = true;
    for (const QString& token : years.split(',')) {
        // A token without a dash splits into one piece, so range[0] is the whole token, "Toutes"
        // included. "1950-2050" gives two pieces and selects the 101 year rows without "Toutes".
        const QStringList range = token.split('-');
        view.ClickYear(range[0], first ? Qt::NoModifier : Qt::ControlModifier);
        if (range.size() == 2) {
            view.ClickYear(range[1], Qt::ShiftModifier);
        }
        first = false;
    }
}

}  // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", one run per row. Each test builds its own SearchView, so no selection or result
// passes from one test or row to the next.
class SearchViewSearchTest : public QObject {
    Q_OBJECT
private slots:
    void window();
    void controls_data();
    void controls();
    void keyboard();
    void opening_data();
    void opening();
    void criteria_data();
    void criteria();
    void yearListSelection();
    void resultsAccumulateAcrossOpenings();
    void damagedLine_data();
    void damagedLine();
};

// Nothing is opened here: the checks hold for the form as constructed, before it has been given a
// catalogue. The media names are therefore already in place at that point, while the artists are
// checked in opening().
void SearchViewSearchTest::window() {
    SearchView view;
    TForm4& form = *view.form;
    const platform::LayoutScale& scale = platform::WindowScale();
    QCOMPARE(form.windowTitle(), QString("Visualisation"));
    QCOMPARE(form.pos(), scale.Point(2, 28));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(form.minimumSize(), scale.Size(618, 311));
    QCOMPARE(form.maximumSize(), scale.Size(618, 311));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(form.toolTip(), QString("Fenetre de recherche"));
    QCOMPARE(form.font(), platform::WindowFont());

    auto* search = view.Get<QPushButton>("Button1");
    QVERIFY(search->isDefault());
    QVERIFY(search->font().bold());
    // The font size is compared with a plain 20 pixels, whereas the position and size above go
    // through the layout scale.
    QCOMPARE(search->font().pixelSize(), 20);
    QVERIFY(!view.Artists()->isEditable());
    QVERIFY(!view.Media()->isEditable());
    QCOMPARE(view.Years()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList media;
    for (int i = 0; i < view.Media()->count(); ++i) {
        media << view.Media()->itemText(i);
    }
    // The position in this list is the media code it searches for: entry 2, "Cassette", finds the
    // line stored with code "2". Entry 0 sets no condition on the medium. Reordering the names
    // would break that match.
    QCOMPARE(media,
             QStringList({"Tous", "Compact Disk", "Cassette", "Vinyl 33 t.", "Mini CD", "DAT"}));
    QVERIFY(view.Grid()->isHidden());
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
}

void SearchViewSearchTest::controls_data() {
    control_table_test::AddRows(TForm4::Controls());
}

void SearchViewSearchTest::controls() {
    QFETCH(int, row);
    // The row number is an index into Controls(), the same table that controls_data() made the
    // rows from.
    const TForm4::Control& design = TForm4::Controls()[static_cast<std::size_t>(row)];
    SearchView view;
    QWidget* control = control_table_test::CheckedControl(view.form.get(), design);
    // Without a control there is nothing more to compare, and the inherits() calls below would go
    // through a null pointer.
    if (!control) {
        return;
    }
    using Kind = TForm4::Kind;
    // There is no default case, so a kind added to the table needs a case here, or its widget type
    // goes unchecked.
    switch (design.kind) {
        case Kind::Label:
        case Kind::CentredLabel: {
            const auto* label = qobject_cast<const QLabel*>(control);
            QVERIFY(label);
            // Plain text makes the label show its characters as they are, where automatic
            // detection could take some of them for markup.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            const Qt::Alignment across =
                design.kind == Kind::CentredLabel ? Qt::AlignHCenter : Qt::AlignLeft;
            QCOMPARE(label->alignment(), across | Qt::AlignTop);
            break;
        }
        case Kind::ArtistCriterion:
        case Kind::MediaCriterion:
            QVERIFY(control->inherits("QComboBox"));
            break;
        case Kind::SearchButton:
        case Kind::Button:
            QVERIFY(control->inherits("QPushButton"));
            break;
        case Kind::YearList:
            QVERIFY(control->inherits("QListWidget"));
            break;
        case Kind::Grid:
            // inherits() also accepts derived classes, so the grid passes as the QTableView it is
            // built on.
            QVERIFY(control->inherits("QTableView"));
            break;
    }
}

void SearchViewSearchTest::keyboard() {
    SearchView view;
    view.Open(Collection());
    // Focus moves only within an active window. Without this wait focusWidget() could be null, and
    // walk() dereferences it.
    QApplication::setActiveWindow(view.form.get());
    QVERIFY(QTest::qWaitForWindowActive(view.form.get()));
    // Each name is noted before Tab is pressed, so the last step shows where the previous Tab led.
    // Seven steps over six controls end on ComboBox1 again, which proves that the chain closes.
    auto walk = [&](int steps) {
        view.Artists()->setFocus();
        QStringList order;
        for (int i = 0; i < steps; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return order;
    };
    QCOMPARE(walk(7), QStringList({"ComboBox1", "ComboBox3", "ListBox3", "Button1", "Button3",
                                   "Button2", "ComboBox1"}));
    // Enter on a control that is not a button runs "Recherche"; Escape does not close.
    view.ClickYear("Toutes");
    QTest::keyClick(view.Years(), Qt::Key_Return);
    QCOMPARE(view.ResultAlbums(), kAllAlbums);
    QTest::keyClick(view.Years(), Qt::Key_Escape);
    QVERIFY(view.form->isVisible());
    // The search has made the grid visible, and it now takes its place in the Tab order after
    // Button2. In the first walk it was hidden and Tab passed over it.
    QCOMPARE(walk(8), QStringList({"ComboBox1", "ComboBox3", "ListBox3", "Button1", "Button3",
                                   "Button2", "StringGrid1", "ComboBox1"}));
}

// The clock years sit at both ends of the list and one step beyond each. Outside 1950 to 2050 no
// row is selected, instead of the nearest one.
void SearchViewSearchTest::opening_data() {
    QTest::addColumn<int>("clock");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("current year") << 2013 << QStringList{"2013"};
    QTest::newRow("first year") << 1950 << QStringList{"1950"};
    QTest::newRow("last year") << 2050 << QStringList{"2050"};
    QTest::newRow("after 2050") << 2051 << QStringList{};
    QTest::newRow("before 1950") << 1949 << QStringList{};
}

void SearchViewSearchTest::opening() {
    QFETCH(int, clock);
    QFETCH(QStringList, selected);
    SearchView view(clock);
    view.Open(Collection());
    QVERIFY(view.form->isVisible());
    QVERIFY(view.boxes.shown().empty());

    QStringList artists;
    for (int i = 0; i < view.Artists()->count(); ++i) {
        artists << view.Artists()->itemText(i);
    }
    // The first "TOUS" is the entry for all artists; the second, at position 4, is the artist
    // stored under that name, sorted among the others.
    QCOMPARE(artists, QStringList({"TOUS", "ABBA", "BEATLES", "FUTUR", "TOUS", "VIEUX", "ZAZ"}));
    QCOMPARE(view.Artists()->currentIndex(), 0);
    QCOMPARE(view.Media()->currentText(), QString("Tous"));
    // "Toutes" plus the 101 years from 1950 to 2050 makes 102 rows, so a year stands at row year -
    // 1949: 2050 is row 101.
    QCOMPARE(view.Years()->count(), 102);
    QCOMPARE(view.Years()->item(0)->text(), QString("Toutes"));
    QCOMPARE(view.Years()->item(1)->text(), QString("1950"));
    QCOMPARE(view.Years()->item(101)->text(), QString("2050"));
    QCOMPARE(view.Years()->visualItemRect(view.Years()->item(0)).height(),
             platform::WindowScale()(16));
    QCOMPARE(view.SelectedYears(), selected);

    // Right after the opening a search finds the albums of the current year only.
    view.Search();
    QVERIFY(view.boxes.shown().empty());
    // With clock 2051 or 1949 the collection does hold an album of that year, but no year is
    // selected, so nothing is found and no message appears. For 1950 and 2050 the year is selected
    // but has no album.
    QCOMPARE(view.ResultAlbums(), clock == 2013 ? QStringList{"RECTO VERSO"} : QStringList{});
}

void SearchViewSearchTest::criteria_data() {
    QTest::addColumn<int>("artist");
    QTest::addColumn<int>("media");
    QTest::addColumn<QString>("years");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("all") << 0 << 0 << "Toutes" << kAllAlbums;
    QTest::newRow("as opened") << 0 << 0 << "keep" << QStringList{"RECTO VERSO"};
    QTest::newRow("artist") << 1 << 0 << "Toutes" << QStringList{"WATERLOO", "ARRIVAL"};
    // Choosing the stored artist gives all eight albums, as entry 0 does, and not ENSEMBLE alone.
    QTest::newRow("artist stored as TOUS") << 4 << 0 << "Toutes" << kAllAlbums;
    QTest::newRow("medium") << 0 << 1 << "Toutes"
                            << QStringList{"ARRIVAL", "ABBEY ROAD", "LOINTAIN", "ANCIEN",
                                           "RECTO VERSO"};
    QTest::newRow("other medium") << 0 << 2 << "Toutes" << QStringList{"ENSEMBLE"};
    // The results follow the artist order and not the order of the clicks: ARRIVAL of 1976 comes
    // before HELP of 1965.
    QTest::newRow("years") << 0 << 0 << "1965,1976" << QStringList{"ARRIVAL", "HELP"};
    // Selecting all the years is narrower than "Toutes": LOINTAIN (2051) and ANCIEN (1949) drop
    // out, leaving six of the eight.
    QTest::newRow("every year of the list")
        << 0 << 0 << "1950-2050"
        << QStringList{"WATERLOO", "ARRIVAL", "HELP", "ABBEY ROAD", "ENSEMBLE", "RECTO VERSO"};
    QTest::newRow("Toutes with years") << 0 << 0 << "1965,Toutes" << kAllAlbums;
    QTest::newRow("no year") << 0 << 0 << "none" << QStringList{};
    QTest::newRow("all three") << 2 << 1 << "1969" << QStringList{"ABBEY ROAD"};
    // HELP matches the artist and the year, but its code 0 is not the code of "Compact Disk".
    QTest::newRow("all three, no medium") << 2 << 1 << "1965" << QStringList{};
    QTest::newRow("artist and year") << 1 << 0 << "1976,1969" << QStringList{"ARRIVAL"};
}

void SearchViewSearchTest::criteria() {
    QFETCH(int, artist);
    QFETCH(int, media);
    QFETCH(QString, years);
    QFETCH(QStringList, found);
    SearchView view;
    view.Open(Collection());
    // The criteria are set after Open(), because an opening puts them back to their defaults.
    view.ChooseArtist(artist);
    view.ChooseMedia(media);
    SetYears(view, years);
    view.Search();
    QVERIFY(view.boxes.shown().empty());
    QCOMPARE(view.ResultAlbums(), found);
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : %1").arg(found.size()));
    QCOMPARE(view.Grid()->isHidden(), found.isEmpty());
}

void SearchViewSearchTest::yearListSelection() {
    SearchView view;
    view.Open(Collection());
    view.ClickYear("1960");
    QCOMPARE(view.SelectedYears(), QStringList({"1960"}));
    view.ClickYear("1963", Qt::ShiftModifier);
    QCOMPARE(view.SelectedYears(), QStringList({"1960", "1961", "1962", "1963"}));
    view.ClickYear("1962", Qt::ControlModifier);
    QCOMPARE(view.SelectedYears(), QStringList({"1960", "1961", "1963"}));
    // "Toutes" is an ordinary row for the selection: Ctrl-click adds it and leaves the years
    // selected. It is reported first because it stands first in the list, although it was clicked
    // last.
    view.ClickYear("Toutes", Qt::ControlModifier);
    QCOMPARE(view.SelectedYears(), QStringList({"Toutes", "1960", "1961", "1963"}));
    view.ClickYear("1958");
    QCOMPARE(view.SelectedYears(), QStringList({"1958"}));
    view.ClickYear("1958", Qt::ControlModifier);
    QCOMPARE(view.SelectedYears(), QStringList());
}

void SearchViewSearchTest::resultsAccumulateAcrossOpenings() {
    SearchView view;
    catalogue::CatalogueList collection = Collection();
    view.Open(collection);
    view.SearchAll();
    // A second search with the same criteria adds its matches to the list again; it neither
    // replaces the earlier ones nor skips duplicates.
    view.Search();
    // Every match is there twice, the two next to each other.
    QStringList twice;
    for (const QString& album : kAllAlbums) {
        twice << album << album;
    }
    QCOMPARE(view.ResultAlbums(), twice);
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 16"));

    // These choices all differ from the defaults, so the checks after the second opening can tell
    // a reset from criteria that were merely left alone.
    view.ChooseArtist(1);
    view.ChooseMedia(3);
    view.ClickYear("1974");
    view.Close();
    collection.Add(Line("ABBA", "VOULEZ-VOUS", "1979", "1"));
    view.Open(collection);

    QCOMPARE(view.Artists()->currentIndex(), 0);
    QCOMPARE(view.Media()->currentIndex(), 0);
    QCOMPARE(view.SelectedYears(), QStringList({"2013"}));
    // Opening resets the criteria but keeps the results: grid, lines and count are as they were
    // before Close().
    QVERIFY(!view.Grid()->isHidden());
    QCOMPARE(view.GridAlbums(), twice);
    QCOMPARE(view.CountLabel(), QString("Nombre de titres : 16"));

    view.ClickYear("1979");
    view.Search();
    // VOULEZ-VOUS (1979) goes after ABBA's two WATERLOO (1974) and two ARRIVAL (1976), hence at
    // position 4. The new match is sorted into the old results and not appended.
    QCOMPARE(view.ResultAlbums(), QStringList(twice.mid(0, 4)) << "VOULEZ-VOUS" << twice.mid(4));
}

// The line MMM in the middle carries the tested year and code. An empty error means that the
// search runs to the end; otherwise AAA alone is found, since ZZZ comes after the line that stops
// it.
void SearchViewSearchTest::damagedLine_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("media");
    QTest::addColumn<QString>("years");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("media code read")
        << "1980"
        << "x" << 1 << "Toutes"
        << "'x' n'est pas une valeur entière correcte." << QStringList{"AAA"};
    QTest::newRow("year read") << "19x0"
                               << "1" << 0 << "1970,1990"
                               << "'19x0' n'est pas une valeur entière correcte."
                               << QStringList{"AAA"};
    // 1948 is a valid number with no row in the list, so the line simply does not match and no
    // error is shown.
    QTest::newRow("year before the list") << "1948"
                                          << "1" << 0 << "1970,1990"
                                          << "" << QStringList{"AAA", "ZZZ"};
    // "Toutes" makes the year irrelevant, so the bad one is never converted and MMM is found by
    // its media code 1.
    QTest::newRow("year not read with Toutes") << "19x0"
                                               << "1" << 1 << "Toutes"
                                               << "" << QStringList{"AAA", "MMM", "ZZZ"};
    // MMM is missing here because 1980 is not among the chosen years; its bad code plays no part.
    QTest::newRow("media code not read with Tous") << "1980"
                                                   << "x" << 0 << "1970,1990"
                                                   << "" << QStringList{"AAA", "ZZZ"};
}

void SearchViewSearchTest::damagedLine() {
    QFETCH(QString, year);
    QFETCH(QString, code);
    QFETCH(int, media);
    QFETCH(QString, years);
    QFETCH(QString, error);
    QFETCH(QStringList, found);
    SearchView view;
    view.Open(Catalogue({Line("AAA", "AAA", "1970", "1"),
                         Line("MMM", "MMM", year.toLatin1(), code.toLatin1()),
                         Line("ZZZ", "ZZZ", "1990", "1")}));
    view.ChooseMedia(media);
    SetYears(view, years);
    view.Search();
    QCOMPARE(view.ResultAlbums(), found);
    if (error.isEmpty()) {
        QVERIFY(view.boxes.shown().empty());
        QCOMPARE(view.CountLabel(), QString("Nombre de titres : %1").arg(found.size()));
    } else {
        // The search stopped at the damaged line: its matches so far are kept, the grid
        // and the count are those of before.
        QCOMPARE(view.boxes.shown().size(), std::size_t{1});
        QCOMPARE(view.boxes.shown()[0].box, testing_support::ScriptedDialogs::Box::ErrorBox);
        QCOMPARE(view.boxes.shown()[0].text, error);
        // AAA is already in the result list, yet the grid stays hidden and the count stays 0,
        // because neither is refreshed when the search stops.
        QVERIFY(view.Grid()->isHidden());
        QCOMPARE(view.CountLabel(), QString("Nombre de titres : 0"));
    }
}

// The .moc file included below holds the meta-object code of the class above. It is needed because
// a Q_OBJECT class declared in a .cpp file has no header for moc to process.
QTEST_MAIN(SearchViewSearchTest)
#include "search_view_search_test.moc"
