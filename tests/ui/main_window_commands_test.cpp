// The main window's commands Add, Modify and Delete, driven through the fields and buttons:
// each check in its order with its message, what Add stores and shows, the confirmations and
// their answers, the summary of Modify, the refusal of a key that another line has, the
// list-index error of a vanished current entry, the artist list that the start leaves to be
// made and the commands that change the catalogue under it, and the file written at exit.
#include <QAccessible>

#include "tests/ui/main_window_fixture.h"
#include "ui/text_list_model.h"

using namespace main_window_test;

namespace {

// Catalogue lines hold single bytes, such as E9 for an accented e. Comparing them as bytes keeps a
// text conversion from hiding a wrong one.
QByteArray Bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// One item for each artist, in sorted order. add_data can append ZAPPA at the end because that
// name sorts after all of these.
const QStringList kUsualArtists = {"ABBA", "BEATLES", "CLASH", "ORCHESTRE PHILHARMON"};
// The value -1 could not serve for this, since Fill passes it on as a real choice: no medium.
constexpr int kUntouched = -2;  // a media index the test does not set

// These three warnings are given by Add and by Modify alike, which is why they are kept in one
// place.
const QString kExists = QStringLiteral("Attention, cette entr\u00e9e existe d\u00e9j\u00e0 ...");
const QString kBadYear = QStringLiteral("Attention, probleme dans l ann\u00e9e ...");
const QString kNoTitle = QStringLiteral("Attention, pas de titre ...");

}  // namespace

// Each test fills the fields, presses buttons by their object names and reads back the boxes, the
// fields and the catalogue. Where no answer is set beforehand, a confirmation lets the command go
// on; modifySummary, deleteOfTheOnlyEntry and fileWrittenAtExit rely on that.
class MainWindowCommandsTest : public QObject {
    Q_OBJECT

private:
    // Types the texts that are not null, in the order artist, album, year, then chooses the
    // medium unless it is kUntouched.
    static void Fill(MainWindow& w, const QString& artist, const QString& album,
                     const QString& year, int media) {
        // The order matters. A matching artist refills the album combo and shows the year and
        // medium of the first album, and a matching album shows its own, so a year or medium
        // entered earlier would be overwritten.
        if (!artist.isNull()) {
            w.Type(w.Artist(), artist);
        }
        if (!album.isNull()) {
            w.Type(w.Album(), album);
        }
        // Null and empty differ here: a null year leaves the field alone, while "" is typed and
        // empties it, as the row "add: no year" needs.
        if (!year.isNull()) {
            w.Type(w.Year(), year);
        }
        if (media != kUntouched) {
            w.Media()->setCurrentIndex(media);
        }
    }

private slots:
    // Each row ends in exactly one box and an unchanged catalogue. Rows with two things wrong fix
    // the order of the checks, and the texts expected afterwards show whether the command had
    // already put them in capitals when it stopped.
    void checks_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("artist_after");
        QTest::addColumn<QString>("album_after");
        // A null string, which Fill skips, so the field keeps what the start or the fields typed
        // before it have put there.
        const QString none;
        const int warning = int(Box::Warning);

        // The start shows ABBA, ARRIVAL, 1976, Cassette.
        QTest::newRow("add: blank artist") << "   " << none << none << "Button1" << warning
                                           << "Attention, pas de nom d artiste ..."
                                           << "   "
                                           << "";
        // An artist without a match empties the album combo, and that is why there is no album
        // here. The capitals in NEWBAND show that the artist is converted before the title is
        // checked.
        QTest::newRow("add: no album, the artist put in capitals")
            << "newband" << none << none << "Button1" << warning << kNoTitle << "NEWBAND"
            << "";
        // Blanks alone count as no title, yet the field is not emptied: the three blanks stay in
        // it.
        QTest::newRow("add: blank album")
            << none << "   " << none << "Button1" << warning << kNoTitle << "ABBA"
            << "   ";
        // gold becomes GOLD before the search and so names an existing entry. The year 19 would
        // fail as well, but the message shows that Add checks the key first.
        QTest::newRow("add: existing key in small letters, before a bad year")
            << none << "gold"
            << "19"
            << "Button1" << warning << kExists << "ABBA"
            << "GOLD";
        QTest::newRow("add: year of two digits") << none << "help"
                                                 << "19"
                                                 << "Button1" << warning << kBadYear << "ABBA"
                                                 << "HELP";
        // The length of four is right here, so it is the letter alone that makes the year fail.
        QTest::newRow("add: letter in the year") << none << "help"
                                                 << "19a0"
                                                 << "Button1" << warning << kBadYear << "ABBA"
                                                 << "HELP";
        QTest::newRow("add: no year") << none << "help"
                                      << ""
                                      << "Button1" << warning << kBadYear << "ABBA"
                                      << "HELP";

        // Modify compares the artist as it stands, and abba differs from ABBA. The box is an error
        // and not a warning, and NEW in the album field shows that the album was converted before
        // the check.
        QTest::newRow("modify: artist in small letters, the album put in capitals first")
            << "abba"
            << "new" << none << "Button2" << int(Box::Error)
            << QStringLiteral("Le nom du groupe a \u00e9t\u00e9 modifi\u00e9 ...") << "abba"
            << "NEW";
        QTest::newRow("modify: blank album")
            << none << "  " << none << "Button2" << warning << kNoTitle << "ABBA"
            << "  ";
        QTest::newRow("modify: year of three digits") << none << none << "197"
                                                      << "Button2" << warning << kBadYear << "ABBA"
                                                      << "ARRIVAL";
        // The opposite order to Add: with the same gold and 19, Modify complains about the year
        // and not about the key.
        QTest::newRow("modify: key of another entry, with a bad year")
            << none << "gold"
            << "19"
            << "Button2" << warning << kBadYear << "ABBA"
            << "GOLD";
        // Small letters match no item while typing, so the current entry stays ARRIVAL and GOLD is
        // the key of another line. Typing GOLD in capitals would make GOLD itself the current
        // entry, and nothing would clash.
        QTest::newRow("modify: key of another entry")
            << none << "gold" << none << "Button2" << warning << kExists << "ABBA"
            << "GOLD";
        // Trailing blanks are no change: the artist still counts as ABBA, while the field keeps
        // the blanks as typed.
        QTest::newRow("modify: nothing changed, the artist with trailing blanks")
            << "ABBA  "
            << "ARRIVAL" << none << "Button2" << warning
            << "Vous n avez pas fait de modifications ..."
            << "ABBA  "
            << "ARRIVAL";

        // The blanks are taken off for the search and the message only; both fields keep them.
        QTest::newRow("delete: no such entry, the texts trimmed")
            << "ABBA  "
            << "NOPE  " << none << "Button3" << warning
            << "Artiste : ABBA\nAlbum : NOPE\n n existe pas ..."
            << "ABBA  "
            << "NOPE  ";
        // Delete does not put the texts in capitals, unlike Add and Modify, so arrival names no
        // entry although ARRIVAL exists.
        QTest::newRow("delete: an existing entry in small letters")
            << "abba"
            << "arrival" << none << "Button3" << warning
            << "Artiste : abba\nAlbum : arrival\n n existe pas ..."
            << "abba"
            << "arrival";
    }
    // Runs one refused command. Besides the message it checks that nothing else has moved: the
    // catalogue, the artist list and the count must be those of the start.
    void checks() {
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(QString, button);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, artist_after);
        QFETCH(QString, album_after);

        MainWindow w;
        Fill(w, artist, album, year, kUntouched);
        // Drops any box that came up while the fields were being filled, so that the one counted
        // below belongs to the click.
        w.dialogs().Clear();
        w.Click(button.toLatin1().constData());
        QCOMPARE(w.dialogs().shown().size(), std::size_t{1});
        QCOMPARE(int(w.dialogs().shown()[0].box), box);
        QCOMPARE(w.dialogs().shown()[0].text, text);
        QCOMPARE(w.Artist()->currentText(), artist_after);
        QCOMPARE(w.Album()->currentText(), album_after);
        QCOMPARE(Bytes(w.Catalogue()), Bytes(UsualCatalogue()));
        QCOMPARE(MainWindow::Items(w.Artist()), kUsualArtists);
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : 6"));
    }

    // line is the entry that must be stored and current the one shown afterwards. They differ for
    // SUPER TROUPER, where ABBA's first album, ARRIVAL, is shown.
    void add_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("media");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("artist_after");
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QStringList>("albums");
        QTest::addColumn<QByteArray>("current");

        // The stored media code is the combo's index plus one: no medium, index -1, gives 0, and
        // index 4 in the next row gives 5.
        const QByteArray hot_rats = Bytes(Entry("ZAPPA", "HOT RATS", "1969", '0'));
        QTest::newRow("new artist in small letters, no medium")
            << "zappa"
            << "hot rats"
            << "1969" << -1 << hot_rats << "ZAPPA" << (kUsualArtists + QStringList{"ZAPPA"})
            << QStringList{"HOT RATS"} << hot_rats;
        // The artist's first album is shown, not the one just added.
        QTest::newRow("second album of an artist, sorting after the first")
            << "ABBA"
            << "super trouper"
            << "1980" << 4 << Bytes(Entry("ABBA", "SUPER TROUPER", "1980", '5')) << "ABBA"
            << kUsualArtists << QStringList{"ARRIVAL", "GOLD", "SUPER TROUPER", "VOULEZ-VOUS"}
            << Bytes(kArrival);
        // The 25 letters from a to y are typed. The stored line holds the first 20, up to T, while
        // the field and the artist list show all 25.
        const QByteArray long_name = Bytes(Entry("ABCDEFGHIJKLMNOPQRST", "X", "2000", '1'));
        QTest::newRow("new artist of 25 characters")
            << "abcdefghijklmnopqrstuvwxy"
            << "x"
            << "2000" << 0 << long_name << "ABCDEFGHIJKLMNOPQRSTUVWXY"
            << QStringList{"ABBA", "ABCDEFGHIJKLMNOPQRSTUVWXY", "BEATLES", "CLASH",
                           "ORCHESTRE PHILHARMON"}
            << QStringList{"X"} << long_name;
        // The literal is split after \xE9 because D is a hexadecimal digit and would otherwise be
        // read as part of the escape.
        const QByteArray piaf =
            Bytes(Entry("\xE9"
                        "DITH PIAF",
                        "LA VIE EN ROSE", "1946", '2'));
        // The new artist stands between CLASH and ORCHESTRE PHILHARMON, where a plain E would
        // sort. By its byte E9 alone it would come after every capital letter and so last.
        QTest::newRow("accented small letters stay small")
            << QStringLiteral("\u00e9dith piaf") << "la vie en rose"
            << "1946" << 1 << piaf << QStringLiteral("\u00e9DITH PIAF")
            << QStringList{"ABBA", "BEATLES", "CLASH", QStringLiteral("\u00e9DITH PIAF"),
                           "ORCHESTRE PHILHARMON"}
            << QStringList{"LA VIE EN ROSE"} << piaf;
        // The stored line is the same as without the blanks, and the list item lacks them too;
        // only the artist field keeps them.
        QTest::newRow("new artist with trailing blanks")
            << "zappa  "
            << "hot rats"
            << "1969" << -1 << hot_rats << "ZAPPA  " << (kUsualArtists + QStringList{"ZAPPA"})
            << QStringList{"HOT RATS"} << hot_rats;
    }
    // Adds one entry to the usual six and checks the stored line first, then the count, the two
    // lists and the entry shown.
    void add() {
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(int, media);
        QFETCH(QByteArray, line);
        QFETCH(QString, artist_after);
        QFETCH(QStringList, artists);
        QFETCH(QStringList, albums);
        QFETCH(QByteArray, current);

        MainWindow w;
        Fill(w, artist, album, year, media);
        w.Click("Button1");
        QCOMPARE(w.dialogs().Texts(), QStringList());
        QCOMPARE(w.form().Catalogue().Count(), std::size_t{7});
        // LastIndexOf gives a negative number for a line that is not there. Only the presence of
        // the line is asked here; fileWrittenAtExit checks the places.
        QVERIFY(catalogue::LastIndexOf(w.form().Catalogue(), line.toStdString()) >= 0);
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : 7"));
        QCOMPARE(w.Artist()->currentText(), artist_after);
        QCOMPARE(MainWindow::Items(w.Artist()), artists);
        QCOMPARE(MainWindow::Items(w.Album()), albums);
        // The first album in sorted order is shown, whether or not it is the one just added.
        QCOMPARE(w.Album()->currentText(), albums.value(0));
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
    }

    // The start puts the artist list in without making it; whatever reads it first, a screen
    // reader's query of the closed drop-down list or a command that changes the catalogue,
    // meets the list that was there to be made. Adding "ABBA" after "Abba" shows the fault
    // of a list made from the changed catalogue: its line sorts first, the new item last.
    void artistListMadeOnDemand_data() {
        // An empty command means that the screen reader's query alone has to make the list.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("artists");
        QTest::newRow("none") << "" << QStringList{"Abba", "BREL"};
        QTest::newRow("add") << "Button1" << QStringList{"Abba", "ABBA", "BREL"};
        QTest::newRow("delete") << "Button3" << QStringList{"BREL"};
    }
    // Checks that the list is not made at the start, runs the command while it is still unmade,
    // and only then reads it. Any earlier reading of the items would make the list and leave
    // nothing to test.
    void artistListMadeOnDemand() {
        QFETCH(QString, command);
        QFETCH(QStringList, artists);

        // BREL comes first in the file, but the start shows Abba, the first in sorted order, even
        // though the list itself has not been made.
        MainWindow w(
            FileOf({Entry("BREL", "AMSTERDAM", "1964", '1'), Entry("Abba", "X", "1976", '1')}));
        const auto* model = qobject_cast<const ui::TextListModel*>(w.Artist()->model());
        // The cast gives null if the combo has some other model, and the test then ends here,
        // before Made is called.
        QVERIFY(model);
        QCOMPARE(w.Artist()->currentText(), QStringLiteral("Abba"));
        QVERIFY(!model->Made());
        if (!command.isEmpty()) {
            if (command == "Button1") {
                // The artist is left as shown: typing into its field would read the items.
                Fill(w, QString(), "a", "2000", kUntouched);
                // Filling in the album and the year must not make the list either; otherwise Add
                // would meet a finished one.
                QVERIFY(!model->Made());
            }
            w.Click(command.toLatin1().constData());
            // Delete asks its one question and is allowed to go on; Add succeeds without a box.
            QCOMPARE(w.dialogs().Texts().size(), command == "Button3" ? 1 : 0);
        }
        // The combo's accessible interface has its list as first child, so the items can be read
        // by name without opening the list. Either pointer may be null, which the check below
        // catches.
        QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(w.Artist());
        QAccessibleInterface* list = combo ? combo->child(0) : nullptr;
        QVERIFY(list);
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i) {
            read << list->child(i)->text(QAccessible::Name);
        }
        // The names read through the accessible interface come first, so that in the row without a
        // command they are the first reading of the list. Items must then give the same.
        QCOMPARE(read, artists);
        QCOMPARE(MainWindow::Items(w.Artist()), artists);
        // Add puts the shown Abba in capitals, which makes it a new artist, ABBA, beside the old
        // one. After Delete the first artist left, BREL, is shown.
        QCOMPARE(w.Artist()->currentText(), command == "Button1" ? "ABBA" : artists.value(0));
    }

    // Closing the box has the same effect as Yes for both commands; only No leaves the catalogue
    // as it was.
    void confirmations_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("catalogue");
        QTest::addColumn<QByteArray>("current");

        const QString modification = QStringLiteral("Modification de\nAnn\u00e9e 1976 en 1977\n");
        // The changed line stays in first place and keeps its media code 2, as only the year was
        // typed.
        const QByteArray modified =
            Bytes(FileOf({Entry("ABBA", "ARRIVAL", "1977", '2'), kGold, kVoulezVous, kAbbeyRoad,
                          kLondonCalling, kConcerts}));
        const QString deletion = "Suppression de \nArtiste : ABBA\nAlbum : ARRIVAL";
        const QByteArray deleted =
            Bytes(FileOf({kGold, kVoulezVous, kAbbeyRoad, kLondonCalling, kConcerts}));
        const QByteArray usual = Bytes(UsualCatalogue());
        using platform::Answer;
        QTest::newRow("modify, Oui") << "Button2" << int(Answer::Yes) << modification << modified
                                     << Bytes(Entry("ABBA", "ARRIVAL", "1977", '2'));
        QTest::newRow("modify, Non")
            << "Button2" << int(Answer::No) << modification << usual << Bytes(kArrival);
        QTest::newRow("modify, closed") << "Button2" << int(Answer::Closed) << modification
                                        << modified << Bytes(Entry("ABBA", "ARRIVAL", "1977", '2'));
        // After a deletion the first artist's first album is shown.
        QTest::newRow("delete, Oui")
            << "Button3" << int(Answer::Yes) << deletion << deleted << Bytes(kGold);
        QTest::newRow("delete, Non")
            << "Button3" << int(Answer::No) << deletion << usual << Bytes(kArrival);
        QTest::newRow("delete, closed")
            << "Button3" << int(Answer::Closed) << deletion << deleted << Bytes(kGold);
    }
    // Sets the answer, runs the command and compares the question, the whole catalogue and the
    // entry shown afterwards.
    void confirmations() {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QByteArray, catalogue);
        QFETCH(QByteArray, current);

        MainWindow w;
        // Without a change Modify would stop at its warning and never ask. Delete needs no input,
        // as it takes the entry the start shows.
        if (button == "Button2") {
            w.Type(w.Year(), "1977");
        }
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is being handled.
        w.dialogs().Answer(platform::Answer(answer));
        w.Click(button.toLatin1().constData());
        QCOMPARE(w.dialogs().Texts(), QStringList{question});
        QCOMPARE(w.dialogs().shown()[0].box, Box::Confirmation);
        QCOMPARE(Bytes(w.Catalogue()), catalogue);
        QCOMPARE(Bytes(w.form().CurrentEntry()), current);
        // The number is taken from the catalogue, five after a deletion and six otherwise, so one
        // check of the label serves all rows.
        const std::size_t count = w.form().Catalogue().Count();
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : %1").arg(count));
    }

    // The question lists only what has changed, in the order title, year, medium. The title and
    // year parts end in a line break and the medium part does not. index is the place in the
    // catalogue where the changed line is expected.
    void modifySummary_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("media");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("shown");
        const QString none;

        // A new title keeps the line at its place; the artist's first album is shown.
        QTest::newRow("album renamed to sort last")
            << none << "zebra" << none << kUntouched << "Modification de\nARRIVAL en ZEBRA\n"
            << 0 << Bytes(Entry("ABBA", "ZEBRA", "1976", '2')) << "GOLD";
        QTest::newRow("year") << none << none << "1977" << kUntouched
                              << QStringLiteral("Modification de\nAnn\u00e9e 1976 en 1977\n") << 0
                              << Bytes(Entry("ABBA", "ARRIVAL", "1977", '2')) << "ARRIVAL";
        // Cassette has index 1 and DAT index 4, so the stored code goes from 2 to 5.
        QTest::newRow("medium") << none << none << none << 4 << "Modification de\nCassette en DAT"
                                << 0 << Bytes(Entry("ABBA", "ARRIVAL", "1976", '5')) << "ARRIVAL";
        // The title loses its trailing blanks and is put in capitals, in the question as well as
        // in the line. GOLD is shown afterwards because it now sorts before NEW TITLE.
        QTest::newRow("all three") << none << "new title  "
                                   << "1977" << 4
                                   << QStringLiteral(
                                          "Modification de\nARRIVAL en NEW TITLE\nAnn\u00e9e 1976 "
                                          "en 1977\nCassette en DAT")
                                   << 0 << Bytes(Entry("ABBA", "NEW TITLE", "1977", '5')) << "GOLD";
        // Typing CLASH shows LONDON CALLING, which has no medium, so the old name is empty and the
        // part begins with a blank. Index 4 follows ABBA's three albums and ABBEY ROAD.
        QTest::newRow("medium chosen where there was none")
            << "CLASH" << none << none << 2 << "Modification de\n en Vinyl 33 t." << 4
            << Bytes(Entry("CLASH", "LONDON CALLING", "1979", '3')) << "LONDON CALLING";
        // Here the new name is the empty one, and the question ends in a blank; the code stored is
        // -1 + 1 = 0.
        QTest::newRow("medium taken away")
            << none << none << none << -1 << "Modification de\nCassette en " << 0
            << Bytes(Entry("ABBA", "ARRIVAL", "1976", '0')) << "ARRIVAL";
    }
    // Changes one entry and compares the question, the line at its place and the album shown. The
    // count and the artist list must not move, since Modify never changes the artist.
    void modifySummary() {
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(int, media);
        QFETCH(QString, question);
        QFETCH(int, index);
        QFETCH(QByteArray, line);
        QFETCH(QString, shown);

        MainWindow w;
        Fill(w, artist, album, year, media);
        w.Click("Button2");
        QCOMPARE(w.dialogs().Texts(), QStringList{question});
        // Reading the line by its old index shows that it was replaced where it stood and not
        // taken out and sorted in again.
        QCOMPARE(Bytes(std::string(w.form().Catalogue().Get(static_cast<std::size_t>(index)))),
                 line);
        QCOMPARE(w.form().Catalogue().Count(), std::size_t{6});
        QCOMPARE(w.Album()->currentText(), shown);
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : 6"));
        QCOMPARE(MainWindow::Items(w.Artist()), kUsualArtists);
    }

    // The album shown after a change has a damaged media code: its year is shown, but the
    // medium and the current entry stay, so the current entry is left behind on a line that
    // is gone; the next Modify cannot find it.
    void modifyOfAVanishedCurrentEntry() {
        // ARRIVAL sorts before BROKEN, so the start shows a good entry. Once it is renamed to
        // ZEBRA, BROKEN is ABBA's first album, and showing it meets the code x.
        MainWindow w(FileOf({kArrival, Entry("ABBA", "BROKEN", "1990", 'x')}));
        w.Type(w.Album(), "zebra");
        w.Click("Button2");
        const QString conversion =
            QStringLiteral("'x' n'est pas une valeur enti\u00e8re correcte.");
        // The question comes before the conversion error: the change is confirmed first, and the
        // failure arises only when the next album is shown.
        QCOMPARE(w.dialogs().Texts(),
                 (QStringList{"Modification de\nARRIVAL en ZEBRA\n", conversion}));
        QCOMPARE(w.Album()->currentText(), QStringLiteral("BROKEN"));
        QCOMPARE(w.Year()->text(), QStringLiteral("1990"));
        QCOMPARE(w.Media()->currentText(), QStringLiteral("Cassette"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(kArrival));
        const QByteArray before = Bytes(w.Catalogue());
        w.dialogs().Clear();
        // The new title differs from the one in the current entry, so Modify gets past its own
        // checks and goes on to look for the old line.
        w.Type(w.Album(), "other");
        w.Click("Button2");
        QCOMPARE(w.dialogs().shown().back().box, Box::ErrorBox);
        QCOMPARE(w.dialogs().shown().back().text, QStringLiteral("Index liste hors bornes."));
        QCOMPARE(Bytes(w.Catalogue()), before);
        // The title was put in capitals before the search failed, so the field has changed
        // although the catalogue has not.
        QCOMPARE(w.Album()->currentText(), QStringLiteral("OTHER"));
    }

    void commandsOnAnEmptyCatalogue() {
        // The braces matter: with std::string() in their place this line would declare a function
        // and not a window. The empty text stands for a file without entries.
        MainWindow w(std::string{});
        Fill(w, "ABBA", "GOLD", "1992", 0);
        w.Click("Button3");
        // On an empty catalogue Delete does nothing at all and does not even say that the entry
        // does not exist.
        QCOMPARE(w.dialogs().Texts(), QStringList());
        // No entry has been shown, so the artist never matches.
        w.Click("Button2");
        QCOMPARE(w.dialogs().Texts(),
                 QStringList{QStringLiteral("Le nom du groupe a \u00e9t\u00e9 modifi\u00e9 ...")});
        w.dialogs().Clear();
        // Typing the artist has emptied the album, so it is typed again.
        Fill(w, "zappa  ", "gold", QString(), kUntouched);
        // Year and medium still hold the 1992 and the index 0 of the first Fill, so the line added
        // carries 1992 and the code 1.
        w.Click("Button1");
        QCOMPARE(w.dialogs().Texts(), QStringList());
        QCOMPARE(MainWindow::Items(w.Artist()), QStringList{"ZAPPA"});
        // The field keeps the two typed blanks, while the item in the list above is without them.
        QCOMPARE(w.Artist()->currentText(), QStringLiteral("ZAPPA  "));
        QCOMPARE(w.Album()->currentText(), QStringLiteral("GOLD"));
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : 1"));
        QCOMPARE(Bytes(w.form().CurrentEntry()), Bytes(Entry("ZAPPA", "GOLD", "1992", '1')));
    }

    // The deleted entry's values stay in the fields; only the artist combo, the current
    // entry and the count change.
    void deleteOfTheOnlyEntry() {
        // With a single entry there is no other album to show after the deletion, which is the
        // case tested here.
        MainWindow w(FileOf({kGold}));
        w.Click("Button3");
        QCOMPARE(w.dialogs().Texts(), QStringList{"Suppression de \nArtiste : ABBA\nAlbum : GOLD"});
        QCOMPARE(w.form().Catalogue().Count(), std::size_t{0});
        QCOMPARE(MainWindow::Items(w.Artist()), QStringList());
        // The artist's text goes with its list, while album, year and medium below keep the values
        // of the deleted GOLD.
        QCOMPARE(w.Artist()->currentText(), QString());
        QCOMPARE(w.CountLabel(), QStringLiteral("Nombre de titres : 0"));
        QCOMPARE(w.Album()->currentText(), QStringLiteral("GOLD"));
        QCOMPARE(w.Year()->text(), QStringLiteral("1992"));
        QCOMPARE(w.Media()->currentText(), QStringLiteral("Compact Disk"));
        // An empty current entry is also what the start leaves for a file without entries.
        QCOMPARE(Bytes(w.form().CurrentEntry()), QByteArray());
    }

    // Two adds, a rename that leaves its line out of order, a delete, then the exit.
    void fileWrittenAtExit() {
        // Of the six entries, two added and one deleted leave seven lines. Each step works on what
        // the step before has left shown, so their order cannot be changed freely.
        MainWindow w;
        Fill(w, "zappa", "hot rats", "1969", -1);
        w.Click("Button1");
        // SUPER TROUPER goes in between GOLD and VOULEZ-VOUS, and afterwards ABBA is the artist
        // shown.
        Fill(w, "ABBA", "super trouper", "1980", 0);
        w.Click("Button1");
        // The artist is left alone because it is ABBA already. Typing GOLD in full makes it the
        // current entry, which the rename below needs as its old line.
        Fill(w, QString(), "GOLD", QString(), kUntouched);
        w.Type(w.Album(), "zz top hits");
        w.Click("Button2");
        // Typing the artist shows the only album of CLASH, so Delete takes LONDON CALLING with
        // nothing more to fill in.
        Fill(w, "CLASH", QString(), QString(), kUntouched);
        w.Click("Button3");
        // The two adds leave no box, so the list holds just the questions of Modify and Delete.
        QCOMPARE(w.dialogs().Texts(),
                 (QStringList{"Modification de\nGOLD en ZZ TOP HITS\n",
                              "Suppression de \nArtiste : CLASH\nAlbum : LONDON CALLING"}));
        // Called directly, so that the file is written while the window still exists and can be
        // read back on the next line.
        w.form().FormDestroy();
        // ZZ TOP HITS stands where GOLD was, before SUPER TROUPER: the catalogue is written in the
        // order it has and is not sorted again at exit.
        QCOMPARE(Bytes(MainWindow::FileBytes()),
                 Bytes(FileOf({kArrival, Entry("ABBA", "ZZ TOP HITS", "1992", '1'),
                               Entry("ABBA", "SUPER TROUPER", "1980", '1'), kVoulezVous, kAbbeyRoad,
                               kConcerts, Entry("ZAPPA", "HOT RATS", "1969", '0')})));
    }
};

// This defines a main function of its own, so the test is built as a separate program from the
// cascade test, which has one too.
QTEST_MAIN(MainWindowCommandsTest)
#include "main_window_commands_test.moc"
