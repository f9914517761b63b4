// The main window: the catalogue list, the selection cascade of artist and album, and the
// add, modify and delete commands. It loads the catalogue when it is created and saves it
// when it is destroyed, through the catalogue session the frame gives it, which keeps a file
// that the load did not read whole or that another program changed; between the two, a
// process end that skips the destruction (the display lost) still saves the list through
// that session, by the save at exit that the frame arms once the window says the list and
// the session belong together (sessionBound).
// Only the user's own changes of the artist and album texts run the
// cascade; texts and lists that the window sets itself never do. Enter in a field runs
// "Ajouter"; on a button it runs that button, and on the menu bar no command of the window.
// The fields take single-line texts only, so nothing typed or pasted can break an entry line
// of the catalogue file.
#pragma once

#include <QMainWindow>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "storage/storage.h"
#include "ui/control_table.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class TextListModel;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The session over the catalogue file that the window loads and saves through, with the
    // lock it holds; given before FormCreate. A window given none loads and saves nothing.
    void UseSession(std::unique_ptr<storage::CatalogueSession> session);
    // The same with the load already running on a thread (CataloguePreload): FormCreate
    // takes its result instead of loading.
    void UsePreload(std::unique_ptr<storage::CataloguePreload> preload);

    // Creation hook: the current entry is emptied, the catalogue loaded by the session (with
    // sessionBound told on the way) and the selection reset. Raises what the load raises
    // (FileError when the file cannot be read, and the other errors of a load that did not
    // finish), and then leaves the fields as they were; raises ConversionError when the
    // first entry shown has a damaged media code.
    void FormCreate();
    // Destruction hook, after the frame has disarmed the save at process exit: the session
    // saves the catalogue; what it did besides a plain save (a file kept beside, a file left as it
    // was) is told in a warning box. Raises FileError when a file cannot be written.
    void FormDestroy();

    const catalogue::CatalogueList& Catalogue() const { return catalogue_; }
    // The entry line last shown in the fields, or the empty text.
    const catalogue::Text& CurrentEntry() const { return current_entry_; }

    // The kinds of control of the window.
    enum class Kind {
        Label,         // plain text, left-aligned
        CentredLabel,  // plain text, centred in its box
        ArtistCombo,   // editable combo over the artist list
        AlbumCombo,    // editable combo over the album list
        YearEdit,
        MediaCombo,
        Button,
        DefaultButton,  // the button that Enter in a field runs
    };
    using Control = ui::ControlRow<TForm1, Kind, QLabel, QComboBox, QLineEdit, QPushButton>;
    // The window's controls on its client area, top to bottom, in the order they are made.
    static std::span<const Control> Controls();

signals:
    // The list and the session belong together from now on, so that a save of the list by
    // the session at a process exit is sound: told by FormCreate before the session loads
    // the list on this thread (an end inside that load saves nothing), or once the list
    // holds what a load on another thread read. Connected directly, the receiver runs
    // before the load or any box.
    void sessionBound(storage::CatalogueSession& session, const catalogue::CatalogueList& list);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter from a field runs the default button "Ajouter".
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void ConnectHandlers();

    // Handlers; each runs guarded, and a command changes the catalogue list through
    // platform::ChangeList, once, after its last question (guard.h).
    void ComboBox1Change();
    void ComboBox3Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Visualiation1Click();
    void Info1Click();
    void Version1Click();

    // The artist changed: refills the album combo with the artist's albums and shows the
    // first. Raises ConversionError as ShowSelectedEntry does.
    void FillAlbumList();
    // The album changed: shows the year and medium of every line whose entry key is that of
    // the typed texts (the last one wins) and makes it the current entry. Raises
    // ConversionError for a damaged media code, after the year has been shown.
    void ShowSelectedEntry();
    // The catalogue changed as a whole: empties the current entry, rebuilds the artist combo,
    // shows the first artist and updates the count label. Raises ConversionError as
    // ShowSelectedEntry does, and then leaves the count label as it was. With
    // `artists_on_demand` (the start, which shows one artist of what may be tens of thousands)
    // the combo's list is made when it is first needed, where its first artist can be told
    // without it (FirstSortedArtist); changes of the catalogue list go through
    // ChangeCatalogue from then on.
    void ResetSelection(bool artists_on_demand = false);
    // Changes the catalogue list through platform::ChangeList, the artist combo's list made
    // first when it is still to be made, since it is made from the list as it was. Raises what
    // making it raises (std::bad_alloc), before the change, and what ChangeList raises.
    void ChangeCatalogue(const std::function<void()>& change);
    void UpdateCountLabel();
    // Has a screen reader speak what a command left in the window: the count label when
    // `with_count`, then the artist, album, year and medium shown. Raises nothing.
    void AnnounceShown(bool with_count);

    // FillAlbumList over the lines of the artist: their albums go into the album combo and,
    // when there are any, the first into the album text; then ShowSelectedEntry runs over
    // those lines only, since every line with the typed entry key is one of them. Raises as
    // ShowSelectedEntry does.
    void ShowAlbums(const std::vector<std::size_t>& artist_lines);
    // One step of ShowSelectedEntry: the line is shown and becomes the current entry when
    // its entry key is `key`. Raises ConversionError for a damaged media code.
    void ShowIfSelected(const catalogue::Text& key, std::string_view line);
    // Adds an artist to the artist combo's list, leaving the artist text as it is.
    void AddArtist(catalogue::Text artist);

    catalogue::Text ArtistText() const;
    // The entry key of the typed artist and album texts.
    catalogue::Text SelectedKey() const;
    catalogue::Text AlbumText() const;
    catalogue::Text YearText() const;

    catalogue::CatalogueList catalogue_;
    std::unique_ptr<storage::CatalogueSession> session_;
    // Kept while its thread may still hash the file's bytes for the save at exit.
    std::unique_ptr<storage::CataloguePreload> preload_;
    catalogue::Text current_entry_;

    ui::TextListModel* artist_model_ = nullptr;
    ui::TextListModel* album_model_ = nullptr;

    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QAction* Visualiation1 = nullptr;
    QAction* Info1 = nullptr;
    QAction* Version1 = nullptr;
};

extern TForm1* Form1;
