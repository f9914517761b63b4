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
    CreateControls();
    SetTabOrder();
    ConnectHandlers();
    // Enter in a criterion or the grid runs "Recherche"; a focused button runs itself.
    ui::FixDefaultButton(this, Button1);
    current_year_ = [] { return QDate::currentDate().year(); };
    platform::PlaceWindow(this, this, 2, 28, 618, 311);
}

void TForm4::CreateControls() {
    // In the order the window creates them.
    CreateLabels();
    CreateCriteria();
    Button1 = ui::MakeButton(this, "Button1", QStringLiteral("Recherche"));
    QFont bold = platform::WindowFont();
    bold.setPixelSize(platform::TextPixels(20));
    bold.setBold(true);
    Button1->setFont(bold);
    Button1->setDefault(true);
    platform::Place(Button1, 16, 280, 113, 25);
    platform::SetHint(Button1, QStringLiteral("Lancement de la recherche"));

    Button2 = ui::MakeButton(this, "Button2", QStringLiteral("Efface tout"));
    platform::Place(Button2, 488, 280, 113, 25);
    platform::SetHint(Button2, QStringLiteral("Effacement de toute la recherche"));

    CreateYearList();

    Button3 = ui::MakeButton(this, "Button3", QStringLiteral("Efface sélection"));
    platform::Place(Button3, 272, 280, 113, 25);
    platform::SetHint(Button3, QStringLiteral("Effacement de la sélection"));

    StringGrid1 = new ui::ResultGrid(this);
    platform::ReadCurrentItemOnFocus(StringGrid1);
    StringGrid1->setObjectName("StringGrid1");
    platform::Place(StringGrid1, 8, 96, 601, 177);
    platform::SetHint(StringGrid1, QStringLiteral("Le résultat"));
    StringGrid1->hide();
    ListBox1.SetViewer(&StringGrid1->Viewer());
}

void TForm4::CreateLabels() {
    Label1 = ui::MakeLabel(this, "Label1", QStringLiteral("Nom de l'artiste :"), Qt::AlignLeft);
    platform::Place(Label1, 8, 8, 113, 25);
    Label2 = ui::MakeLabel(this, "Label2", QStringLiteral("Année de sortie :"), Qt::AlignLeft);
    platform::Place(Label2, 320, 40, 113, 25);
    Label3 = ui::MakeLabel(this, "Label3", QStringLiteral("Média :"), Qt::AlignLeft);
    platform::Place(Label3, 40, 40, 57, 25);
    Label4 = ui::MakeLabel(this, "Label4", ui::CountCaption(0), Qt::AlignHCenter);
    platform::Place(Label4, 8, 72, 497, 17);
    platform::SetHint(Label4, QStringLiteral("Nombre de titres trouvés"));
}

void TForm4::CreateCriteria() {
    ComboBox1 = MakePickList(this, "ComboBox1");
    artists_ = new ui::TextListModel(ComboBox1);
    ComboBox1->setModel(artists_);
    platform::Place(ComboBox1, 128, 8, 225, 22);
    platform::SetHint(ComboBox1, QStringLiteral("Nom de l'artiste à rechercher"));
    platform::LabelField(Label1, ComboBox1);

    ComboBox3 = MakePickList(this, "ComboBox3");
    ComboBox3->addItem(QStringLiteral("Tous"));
    for (int code = 1; code <= catalogue::kMediaCount; ++code) {
        ComboBox3->addItem(platform::ToQt(catalogue::MediaName(code)));
    }
    platform::Place(ComboBox3, 128, 40, 121, 22);
    platform::SetHint(ComboBox3, QStringLiteral("Média de recherche"));
    platform::LabelField(Label3, ComboBox3);
}

void TForm4::CreateYearList() {
    ListBox3 = new QListWidget(this);
    ListBox3->setObjectName("ListBox3");
    ListBox3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox3->setUniformItemSizes(true);
    ListBox3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    platform::Place(ListBox3, 440, 8, 65, 57);
    platform::SetHint(ListBox3, QStringLiteral("Année de recherche (Choix multiple possible ...)"));
    platform::LabelField(Label2, ListBox3);
    platform::ReadCurrentItemOnFocus(ListBox3);
}

void TForm4::SetTabOrder() {
    // Artist, medium, years, "Recherche", "Efface sélection", "Efface tout", grid.
    ui::SetTabOrder({ComboBox1, ComboBox3, ListBox3, Button1, Button3, Button2, StringGrid1});
}

void TForm4::ConnectHandlers() {
    using platform::GuardedSlot;
    connect(Button1, &QPushButton::clicked, this, GuardedSlot([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, GuardedSlot([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, GuardedSlot([this] { Button3Click(); }));
}

int TForm4::ShowModal() {
    return platform::ExecModal(*this);
}

void TForm4::SetClock(std::function<int()> current_year) {
    current_year_ = std::move(current_year);
}

void TForm4::PrepareOpening(const catalogue::CatalogueList& catalogue) {
    ListBox2 = catalogue;

    std::vector<Text> artists{catalogue::kAllArtists};
    catalogue::FillArtistList(catalogue, artists);
    artists_->SetTexts(std::move(artists));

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
    if (year >= catalogue::kFirstSearchYear && year <= catalogue::kLastSearchYear) {
        QListWidgetItem* item = ListBox3->item(year - kYearRowOffset);
        ListBox3->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        item->setSelected(true);
        ListBox3->scrollToItem(item);
    }

    ComboBox1->setCurrentIndex(0);
    ComboBox3->setCurrentIndex(0);
}

catalogue::SearchCriteria TForm4::Criteria() const {
    catalogue::SearchCriteria criteria;
    criteria.ChooseArtist(artists_->TextAt(ComboBox1->currentIndex()));
    criteria.media = ComboBox3->currentIndex();
    criteria.all_years = ListBox3->count() > 0 && ListBox3->item(0)->isSelected();
    for (int row = 1; row < ListBox3->count(); ++row) {
        if (ListBox3->item(row)->isSelected()) {
            criteria.ChooseYear(row + kYearRowOffset);
        }
    }
    return criteria;
}

void TForm4::Button1Click() {
    catalogue::Search(ListBox2, Criteria(), ListBox1);
    RefreshResultGrid();
    platform::Announce(this, Label4->text());
}

void TForm4::Button2Click() {
    ListBox1.Clear();
    RefreshResultGrid();
    platform::Announce(this, Label4->text());
}

void TForm4::Button3Click() {
    if (StringGrid1->isHidden()) {
        return;
    }
    // Rows are marked by index on the result list as it is now.
    ListBox1.Remove(static_cast<std::size_t>(std::max(0, StringGrid1->SelectionTop())),
                    static_cast<std::size_t>(std::max(0, StringGrid1->SelectionBottom())));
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
        for (int i = 0; i < ComboBox3->count(); ++i) {
            media_names << ComboBox3->itemText(i);
        }
        StringGrid1->Show(ListBox1, media_names);
    }
    Label4->setText(ui::CountCaption(ListBox1.Count()));
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
