/*
 * Runs a search dialog over a private copy of the catalogue and shows the accumulated matches in a
 * grid. The constructor creates the controls from a table and connects the buttons; PrepareOpening
 * then has to run before each showing to copy the catalogue and refill the criteria. A search
 * turns the widgets' state into criteria, lets the search add to the result list and redraws the
 * grid from that list. The two erase buttons change the same list and go through the same redraw,
 * so grid and count follow the list and are not edited on their own.
 */
#include "ui/Unit4.h"

#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "platform/accessibility.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/layout_scale.h"
#include "platform/modal.h"
#include "platform/no_minimize.h"
#include "platform/text_bridge.h"
#include "ui/controls.h"
#include "ui/result_grid.h"
#include "ui/text_list_model.h"

TForm4* Form4 = nullptr;

namespace {

using catalogue::Text;

// The year list: row 0 "Toutes", then one row per year that can be chosen; the row of year
// Y is Y - 1949.
constexpr int kYearRowOffset = catalogue::kFirstSearchYear - 1;

constexpr int kListRowHeight = 16;
constexpr int kDropDownCount = 8;
// One width per grid column, in column order. If kColumnCount grows, the missing entries become 0
// without a compile error, so extend this list with it.
constexpr std::array<int, ui::ResultGridModel::kColumnCount> kColumnWidths = {150, 40, 280, 100};

QComboBox* MakePickList(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setMaxVisibleItems(kDropDownCount);
    return combo;
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
    setObjectName("Form4");
    setWindowTitle(QStringLiteral("Visualisation"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(platform::WindowFont());
    platform::SetHint(this, QStringLiteral("Fenetre de recherche"));
    platform::KeepFromMinimizing(this);
    // The control pointers have no value until CreateControls has run, so connecting the buttons
    // and fixing the default button come after it.
    CreateControls();
    ConnectHandlers();
    // Enter in a criterion or the grid runs "Recherche"; a focused button runs itself.
    ui::FixDefaultButton(this, Button1);
    // Asked at each opening and not stored as a number, so a program left running over New Year
    // selects the new year.
    current_year_ = [] { return QDate::currentDate().year(); };
    platform::PlaceWindow(this, this, 2, 28, 618, 311);
}

std::span<const TForm4::Control> TForm4::Controls() {
    using enum Kind;
    // Tab: artist, medium, years, "Recherche", "Efface sélection", "Efface tout", grid.
    // clang-format off
    static const Control controls[] = {
        // member              name           kind             left  top  width  height  tab  caption, hint
        {&TForm4::Label1,      "Label1",      Label,              8,   8,   113,     25,  -1, QStringLiteral("Nom de l'artiste :"), {}},
        {&TForm4::Label2,      "Label2",      Label,            320,  40,   113,     25,  -1, QStringLiteral("Année de sortie :"), {}},
        {&TForm4::Label3,      "Label3",      Label,             40,  40,    57,     25,  -1, QStringLiteral("Média :"), {}},
        {&TForm4::Label4,      "Label4",      CentredLabel,       8,  72,   497,     17,  -1, ui::CountCaption(0), QStringLiteral("Nombre de titres trouvés")},
        {&TForm4::ComboBox1,   "ComboBox1",   ArtistCriterion,  128,   8,   225,     22,   0, {}, QStringLiteral("Nom de l'artiste à rechercher")},
        {&TForm4::ComboBox3,   "ComboBox3",   MediaCriterion,   128,  40,   121,     22,   1, QStringLiteral("Tous"), QStringLiteral("Média de recherche")},
        {&TForm4::Button1,     "Button1",     SearchButton,      16, 280,   113,     25,   3, QStringLiteral("Recherche"), QStringLiteral("Lancement de la recherche")},
        {&TForm4::Button2,     "Button2",     Button,           488, 280,   113,     25,   5, QStringLiteral("Efface tout"), QStringLiteral("Effacement de toute la recherche")},
        {&TForm4::ListBox3,    "ListBox3",    YearList,         440,   8,    65,     57,   2, {}, QStringLiteral("Année de recherche (Choix multiple possible ...)")},
        {&TForm4::Button3,     "Button3",     Button,           272, 280,   113,     25,   4, QStringLiteral("Efface sélection"), QStringLiteral("Effacement de la sélection")},
        {&TForm4::StringGrid1, "StringGrid1", Grid,               8,  96,   601,    177,   6, {}, QStringLiteral("Le résultat")},
    };
    // clang-format on
    return controls;
}

void TForm4::CreateControls() {
    ui::MakeControls(*this, Controls(), [this](const Control& row) { return MakeControl(row); });
    // Each label names the criterion beside it.
    platform::LabelField(Label1, ComboBox1);
    platform::LabelField(Label3, ComboBox3);
    platform::LabelField(Label2, ListBox3);
    // Needs StringGrid1, so it has to follow MakeControls.
    ListBox1.SetViewer(&StringGrid1->Viewer());
}

QWidget* TForm4::MakeControl(const Control& row) {
    switch (row.kind) {
        case Kind::Label:
            return ui::MakeLabel(this, row.name, row.caption, Qt::AlignLeft);
        case Kind::CentredLabel:
            return ui::MakeLabel(this, row.name, row.caption, Qt::AlignHCenter);
        case Kind::ArtistCriterion: {
            QComboBox* combo = MakePickList(this, row.name);
            // The combo box is the model's parent and deletes it; artists_ is kept so that
            // PrepareOpening can refill the model and Criteria can read from it.
            artists_ = new ui::TextListModel(combo);
            combo->setModel(artists_);
            return combo;
        }
        case Kind::MediaCriterion: {
            QComboBox* combo = MakePickList(this, row.name);
            combo->addItem(row.caption);
            // Codes start at 1 because the caption "Tous" already holds item 0. Item index and
            // media code are therefore equal, which Criteria and RefreshResultGrid both rely on;
            // inserting or sorting items would break them.
            for (int code = 1; code <= catalogue::kMediaCount; ++code) {
                combo->addItem(platform::ToQt(catalogue::MediaName(code)));
            }
            return combo;
        }
        case Kind::SearchButton: {
            QPushButton* button = ui::MakeButton(this, row.name, row.caption);
            QFont bold = platform::WindowFont();
            bold.setPixelSize(platform::TextPixels(20));
            bold.setBold(true);
            button->setFont(bold);
            button->setDefault(true);
            return button;
        }
        case Kind::Button:
            return ui::MakeButton(this, row.name, row.caption);
        case Kind::YearList: {
            auto* list = new QListWidget(this);
            list->setObjectName(row.name);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setUniformItemSizes(true);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            platform::ReadCurrentItemOnFocus(list);
            return list;
        }
        case Kind::Grid: {
            auto* grid = new ui::ResultGrid(this);
            platform::ReadCurrentItemOnFocus(grid);
            grid->setObjectName(row.name);
            // Hidden until there are results. Button3Click reads this state to tell that there is
            // nothing to remove.
            grid->hide();
            return grid;
        }
    }
    // Reached only by a value outside the enumeration, since the switch handles each kind and has
    // no default; a compiler can then warn about a kind added later.
    return nullptr;
}

// Button handlers can raise ConversionError, and Qt does not support exceptions leaving a slot,
// hence the GuardedSlot around each one.
void TForm4::ConnectHandlers() {
    using platform::GuardedSlot;
    connect(Button1, &QPushButton::clicked, this, GuardedSlot([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, GuardedSlot([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, GuardedSlot([this] { Button3Click(); }));
}

// Prepares nothing itself. Without an earlier PrepareOpening the year list is empty and the
// criteria choose no year.
int TForm4::ShowModal() {
    return platform::ExecModal(*this);
}

// Takes effect at the next PrepareOpening. The function must not be empty, as calling an empty
// std::function throws.
void TForm4::SetClock(std::function<int()> current_year) {
    current_year_ = std::move(current_year);
}

void TForm4::PrepareOpening(const catalogue::CatalogueList& catalogue) {
    ListBox2 = catalogue;

    // The all-artists text goes in first so that it is item 0, the one chosen at the end of this
    // method.
    std::vector<Text> artists{catalogue::kAllArtists};
    catalogue::FillArtistList(catalogue, artists);
    artists_->SetTexts(std::move(artists));

    // Without this, each reopening would append a second set of years and break the link between
    // row and year.
    ListBox3->clear();
    const int row_height = platform::WindowScale()(kListRowHeight);
    auto add_row = [&](const QString& text) {
        auto* item = new QListWidgetItem(text, ListBox3);
        item->setSizeHint(QSize(1, row_height));
    };
    add_row(QStringLiteral("Toutes"));
    for (int year = catalogue::kFirstSearchYear; year <= catalogue::kLastSearchYear; ++year) {
        add_row(QString::number(year));
    }

    // A current year outside the list leaves every row unselected.
    const int year = current_year_();
    // Tests the range before computing a row, because item() returns null for a row that does not
    // exist. For 1999 the row is 1999 - 1949 = 50.
    if (year >= catalogue::kFirstSearchYear && year <= catalogue::kLastSearchYear) {
        QListWidgetItem* item = ListBox3->item(year - kYearRowOffset);
        // NoUpdate moves only the keyboard position; the selection is made by the next statement.
        // The list was just refilled, so this year ends up as the only selected row.
        ListBox3->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        item->setSelected(true);
        ListBox3->scrollToItem(item);
    }

    // Item 0 means no restriction in both pick lists, so a choice from the previous opening does
    // not carry over.
    ComboBox1->setCurrentIndex(0);
    ComboBox3->setCurrentIndex(0);
}

catalogue::SearchCriteria TForm4::Criteria() const {
    catalogue::SearchCriteria criteria;
    // Takes the text from the model by index and not from what the combo box displays, so it is
    // compared in the catalogue's own encoding.
    criteria.ChooseArtist(artists_->TextAt(ComboBox1->currentIndex()));
    criteria.media = ComboBox3->currentIndex();
    // The count test guards item(0), which is null while the list has never been filled.
    criteria.all_years = ListBox3->count() > 0 && ListBox3->item(0)->isSelected();
    // Starts at 1 because row 0 is "Toutes". Row 50 gives 50 + 1949 = 1999. Selected years are
    // passed on even when "Toutes" is selected too.
    for (int row = 1; row < ListBox3->count(); ++row) {
        if (ListBox3->item(row)->isSelected()) {
            criteria.ChooseYear(row + kYearRowOffset);
        }
    }
    return criteria;
}

void TForm4::Button1Click() {
    // Adds to ListBox1 without emptying it, so repeating a search lists its matches again. If it
    // raises, neither the grid nor the announcement is updated.
    catalogue::Search(ListBox2, Criteria(), ListBox1);
    RefreshResultGrid();
    // Follows the refresh, which writes the new count into Label4; earlier it would announce the
    // old one.
    platform::Announce(this, Label4->text());
}

// Empties only the results. The criteria and the catalogue copy stay, so the same search can be
// run again at once.
void TForm4::Button2Click() {
    ListBox1.Clear();
    RefreshResultGrid();
    platform::Announce(this, Label4->text());
}

// Grid rows and result lines share the same indexes, so the selection bounds go straight to
// Remove. The clamp to 0 comes before the cast because a negative int would turn into a huge
// std::size_t.
void TForm4::Button3Click() {
    if (StringGrid1->isHidden()) {
        return;
    }
    // Rows are marked by index on the result list as it is now.
    ListBox1.Remove(static_cast<std::size_t>(std::max(0, StringGrid1->SelectionTop())),
                    static_cast<std::size_t>(std::max(0, StringGrid1->SelectionBottom())));
    // Removal shifts the later lines up, so the grid must be refilled before its rows are used as
    // indexes again.
    RefreshResultGrid();
    platform::Announce(this, Label4->text());
}

void TForm4::RefreshResultGrid() {
    if (ListBox1.Count() == 0) {
        StringGrid1->hide();
    } else {
        StringGrid1->show();
        StringGrid1->SetColumnWidths(kColumnWidths);
        // The media names are the media criterion's items, indexed by media code.
        QStringList media_names;
        // Item 0, "Tous", is copied as well; leaving it out would shift each name by one, and code
        // 1 would show the name of code 2.
        for (int i = 0; i < ComboBox3->count(); ++i) {
            media_names << ComboBox3->itemText(i);
        }
        StringGrid1->Show(ListBox1, media_names);
    }
    // Runs for an empty list too, which brings the label back to the zero caption it started with.
    Label4->setText(ui::CountCaption(ListBox1.Count()));
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // QDialog would close on Escape, so the key stops here. Enter still goes on to QDialog, which
    // presses the default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
