// The search view "Visualisation": three criteria (artist, medium, years) over a copy of
// the catalogue taken at each opening, a result list that every search adds to and that
// only "Efface tout" and "Efface sélection" shrink, and the result grid that shows it.
// Closing the view only hides it, so results, grid and selection carry over to the next
// opening.
#pragma once

#include <QDialog>
#include <functional>
#include <span>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/search.h"
#include "catalogue/text.h"
#include "ui/control_table.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace ui {
class TextListModel;
class ResultGrid;
}  // namespace ui

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // The opening steps before the view is shown: a fresh copy of the catalogue as the
    // search source, the artist criterion "TOUS" and the catalogue's artists, the year
    // list "Toutes" and 1950 to 2050 with only the current year selected (none when it
    // lies outside), "TOUS" and "Tous" chosen. Results, grid and selection are untouched.
    // Raises nothing.
    void PrepareOpening(const catalogue::CatalogueList& catalogue);

    // Shows the window modally; returns when it is closed.
    int ShowModal();

    // The clock that gives the current year at each opening; by default the system date.
    void SetClock(std::function<int()> current_year);

    // The result list: result lines in the catalogue's order, duplicates kept.
    const catalogue::ResultList& ResultList() const { return ListBox1; }

    // "Recherche": catalogue::Search over the search source with the criteria as they
    // stand, then refreshes the grid. Raises ConversionError for a media code or
    // year field that has to be read and is not a number; the matches before that line
    // are in the result list and the grid is not refreshed.
    void Button1Click();
    // "Efface tout": empties the result list and refreshes the grid. Raises nothing.
    void Button2Click();
    // "Efface sélection": removes the result lines on the grid's selected rows and
    // refreshes the grid; nothing at all while the grid is hidden. Raises ConversionError
    // as RefreshResultGrid does.
    void Button3Click();

    // The kinds of control of the view.
    enum class Kind {
        Label,            // plain text, left-aligned
        CentredLabel,     // plain text, centred in its box
        ArtistCriterion,  // pick list over the artists, filled at each opening
        MediaCriterion,   // pick list of its caption and the media names
        SearchButton,     // the default button, in the bold larger font
        Button,
        YearList,
        Grid,  // the result grid, hidden at first
    };
    using Control =
        ui::ControlRow<TForm4, Kind, QLabel, QComboBox, QPushButton, QListWidget, ui::ResultGrid>;
    // The view's visible controls in the order they are made; the result list and the search
    // source are lists of lines, no controls.
    static std::span<const Control> Controls();

protected:
    // Escape does not close the view; only its Close command does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    // The control of a row of Controls(), with the settings of its kind. Raises nothing.
    QWidget* MakeControl(const Control& row);
    void ConnectHandlers();

    // The criteria as the artist criterion, the media criterion and the year list now
    // stand; no row of the year list selected finds nothing. Raises nothing.
    catalogue::SearchCriteria Criteria() const;

    // Shows the result list in the grid (hidden when it is empty) and its count in Label4.
    // Raises ConversionError for a result line whose media code is not a number, after
    // filling the rows before it; the count label then keeps its text.
    void RefreshResultGrid();

    QComboBox* ComboBox1;  // artist criterion
    QComboBox* ComboBox3;  // media criterion
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    catalogue::ResultList ListBox1;  // result list
    QPushButton* Button1;            // "Recherche"
    // The search source: the catalogue as last opened, a copy that shares its lines' bytes.
    catalogue::CatalogueList ListBox2;
    QPushButton* Button2;   // "Efface tout"
    QListWidget* ListBox3;  // year list
    QLabel* Label4;         // result count
    QPushButton* Button3;   // "Efface sélection"
    ui::ResultGrid* StringGrid1;

    ui::TextListModel* artists_;
    std::function<int()> current_year_;
};

extern TForm4* Form4;
