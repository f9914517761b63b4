#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/entry_commands.h"
#include "catalogue/windows1252.h"
#include "platform/accessibility.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/layout_scale.h"
#include "platform/message_boxes.h"
#include "platform/no_minimize.h"
#include "platform/text_bridge.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/controls.h"
#include "ui/item_height_delegate.h"
#include "ui/text_list_model.h"

TForm1* Form1 = nullptr;

using catalogue::Text;
using namespace catalogue::literals;

namespace {

// The window's messages, in Windows-1252; "\r" starts a new line.
constexpr const char* kNoArtist = "Attention, pas de nom d artiste ...";
constexpr const char* kNoTitle = "Attention, pas de titre ...";
constexpr const char* kEntryExists = "Attention, cette entrée existe déjà ..."_cp1252;
constexpr const char* kBadYear = "Attention, probleme dans l année ..."_cp1252;
constexpr const char* kArtistChanged = "Le nom du groupe a été modifié ..."_cp1252;
constexpr const char* kNothingChanged = "Vous n avez pas fait de modifications ...";
constexpr const char* kModificationOf = "Modification de\r";
constexpr const char* kDeletionOf = "Suppression de \r";
constexpr const char* kNoSuchEntry = "\r n existe pas ...";

constexpr int kArtistMaxLength = 255;
constexpr int kYearMaxLength = 4;
constexpr int kMaxVisibleItems = 8;
constexpr int kMediaItemHeight = 16;

// An editable combo over a sorted model: typing never completes, Enter never adds an item,
// and leaving the field never picks an item; only the window's reactions follow the text.
QComboBox* MakeEditableCombo(QWidget* parent, const char* name, ui::TextListModel* model,
                             int max_length) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setModel(model);
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(kMaxVisibleItems);
    // The size is fixed: measuring thousands of items for a size hint would be wasted.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->lineEdit()->setMaxLength(max_length);
    combo->setValidator(new platform::Windows1252Validator(combo));
    if (auto* list = qobject_cast<QListView*>(combo->view())) {
        list->setUniformItemSizes(true);
    }
    // When Enter is pressed or the field is left, Qt chooses the item whose text equals the
    // typed one and reports it as a pick; that would run a reaction the user did not cause.
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    return combo;
}

// The drop-down list of the media names: item i stands for media code i + 1; nothing is
// chosen at start.
QComboBox* MakeMediaCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (int code = 1; code <= catalogue::kMediaCount; ++code) {
        combo->addItem(platform::ToQt(catalogue::MediaName(code)));
    }
    combo->setCurrentIndex(-1);
    combo->setMaxVisibleItems(kMaxVisibleItems);
    combo->setItemDelegate(
        new ui::ItemHeightDelegate(platform::WindowScale()(kMediaItemHeight), combo));
    return combo;
}

// The year edit: up to 4 characters of Windows-1252.
QLineEdit* MakeYearEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(kYearMaxLength);
    edit->setValidator(new platform::Windows1252Validator(edit));
    return edit;
}

using Kind = TForm1::Kind;

// Makes the control of a row by its kind, with its caption and the settings of its kind; the
// artist and album combos show `artists` and `albums`. Returns the control; raises nothing.
QWidget* MakeControl(QWidget* client, const TForm1::Control& row, ui::TextListModel* artists,
                     ui::TextListModel* albums) {
    switch (row.kind) {
        case Kind::Label:
            return ui::MakeLabel(client, row.name, row.caption, Qt::AlignLeft);
        case Kind::CentredLabel:
            return ui::MakeLabel(client, row.name, row.caption, Qt::AlignHCenter);
        case Kind::ArtistCombo:
            return MakeEditableCombo(client, row.name, artists, kArtistMaxLength);
        case Kind::AlbumCombo:
            return MakeEditableCombo(client, row.name, albums,
                                     static_cast<int>(catalogue::kAlbumWidth));
        case Kind::YearEdit:
            return MakeYearEdit(client, row.name);
        case Kind::MediaCombo:
            return MakeMediaCombo(client, row.name);
        case Kind::Button:
            return ui::MakeButton(client, row.name, row.caption);
        case Kind::DefaultButton: {
            QPushButton* button = ui::MakeButton(client, row.name, row.caption);
            button->setDefault(true);
            return button;
        }
    }
    return nullptr;
}

// Sets the text of an editable combo as the program does: no change reaction runs.
void SetEditText(QComboBox* combo, const Text& text) {
    const QString shown = platform::ToQt(text);
    if (combo->currentText() != shown) {
        combo->setEditText(shown);
    }
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle("Phonodex ...");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(platform::WindowFont());
    // Its size is fixed: a title bar that offers to maximize it anyway gets it back.
    platform::KeepFromMaximizing(this);
    platform::SetHint(this, "La fenetre principale");
    CreateMenu();
    CreateControls();
    ConnectHandlers();
}

TForm1::~TForm1() {
    // An artist list still to be made would be made from the catalogue list, which goes
    // before the window's children do: its model goes first, and the combo is left empty.
    delete artist_model_;
}

void TForm1::UseSession(std::unique_ptr<storage::CatalogueSession> session) {
    session_ = std::move(session);
}

void TForm1::UsePreload(std::unique_ptr<storage::CataloguePreload> preload) {
    preload_ = std::move(preload);
}

void TForm1::CreateMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    const auto add = [bar](const char* name, const char* text) {
        QAction* action = bar->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    Visualiation1 = add("Visualiation1", "Visualisation");
    Info1 = add("Info1", "Info");
    Version1 = add("Version1", "Version");
}

std::span<const TForm1::Control> TForm1::Controls() {
    using enum Kind;
    // clang-format off
    static const Control controls[] = {
        // member             name         kind          left  top  width  height  tab  caption, hint
        {&TForm1::Label5,     "Label5",    CentredLabel,    8,   0,   473,     25,  -1, ui::CountCaption(), "Le nombre de fiches"},
        {&TForm1::Label1,     "Label1",    Label,           8,  32,     0,      0,  -1, "Artiste :", {}},
        {&TForm1::ComboBox1,  "ComboBox1", ArtistCombo,   128,  32,   353,     24,   0, {}, "Le nom de l'artiste"},
        {&TForm1::Label2,     "Label2",    CentredLabel,    8,  64,   113,     25,  -1, "Nom de l'album :", {}},
        {&TForm1::ComboBox3,  "ComboBox3", AlbumCombo,    128,  64,   353,     24,   1, {}, "Le nom de l'album"},
        {&TForm1::Label3,     "Label3",    CentredLabel,    0,  96,   113,     25,  -1, QStringLiteral("Année :"), {}},
        {&TForm1::Edit2,      "Edit2",     YearEdit,      128,  96,    65,     25,   2, {}, QStringLiteral("L'année de sortie de l'album")},
        {&TForm1::Label4,     "Label4",    Label,         272,  96,    56,     25,  -1, "Media :", {}},
        {&TForm1::ComboBox2,  "ComboBox2", MediaCombo,    352,  96,   129,     22,   3, {}, QStringLiteral("Le média utilisé")},
        {&TForm1::Button1,    "Button1",   DefaultButton, 128, 128,   113,     25,   4, "Ajouter", "Pour ajouter une fiche"},
        {&TForm1::Button2,    "Button2",   Button,        248, 128,   113,     25,   5, "Modifier", QStringLiteral("Pour modifier une entrée")},
        {&TForm1::Button3,    "Button3",   Button,        368, 128,   113,     25,   6, "Supprimer", QStringLiteral("Pour supprimer une entrée")},
    };
    // clang-format on
    return controls;
}

void TForm1::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    artist_model_ = new ui::TextListModel(this);
    album_model_ = new ui::TextListModel(this);

    ui::MakeControls(*this, Controls(), [&](const Control& row) {
        return MakeControl(client, row, artist_model_, album_model_);
    });
    // Enter in a field runs "Ajouter"; a focused button runs itself.
    ui::FixDefaultButton(this, Button1);
    // Each label names the field beside it.
    platform::LabelField(Label1, ComboBox1);
    platform::LabelField(Label2, ComboBox3);
    platform::LabelField(Label3, Edit2);
    platform::LabelField(Label4, ComboBox2);

    platform::PlaceWindow(this, client, 83, 105, 496, 165);
}

void TForm1::ConnectHandlers() {
    using platform::GuardedSlot;
    // The user's edits of the text (typing, deleting, pasting) and picks from the list; the
    // program's own setText and list changes emit neither signal.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            GuardedSlot([this] { ComboBox1Change(); }));
    connect(ComboBox1, &QComboBox::activated, this, GuardedSlot([this] { ComboBox1Change(); }));
    connect(ComboBox3->lineEdit(), &QLineEdit::textEdited, this,
            GuardedSlot([this] { ComboBox3Change(); }));
    connect(ComboBox3, &QComboBox::activated, this, GuardedSlot([this] { ComboBox3Change(); }));
    connect(Button1, &QPushButton::clicked, this, GuardedSlot([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, GuardedSlot([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, GuardedSlot([this] { Button3Click(); }));
    connect(Visualiation1, &QAction::triggered, this,
            GuardedSlot([this] { Visualiation1Click(); }));
    connect(Info1, &QAction::triggered, this, GuardedSlot([this] { Info1Click(); }));
    connect(Version1, &QAction::triggered, this, GuardedSlot([this] { Version1Click(); }));
}

void TForm1::FormCreate() {
    current_entry_.clear();
    std::exception_ptr raised;
    if (preload_) {
        // The load ran while the toolkit set itself up; the list and the session belong
        // together once the list holds what was read, and what the load raised comes here.
        platform::ChangeList([&] { raised = preload_->Finish(catalogue_); });
        session_ = preload_->TakeSession();
        emit sessionBound(*session_, catalogue_);
    } else {
        if (!session_) {
            ResetSelection();
            return;
        }
        emit sessionBound(*session_, catalogue_);
        try {
            platform::ChangeList([this] { session_->Load(catalogue_); });
        } catch (...) {
            raised = std::current_exception();
        }
    }
    // What an earlier save could not finish and the start kept is told before anything else,
    // also when the load then fails.
    const std::string told = storage::KeptLeftoversMessage(session_->KeptLeftovers());
    if (!told.empty()) {
        platform::TellAfterTheChange([&] { platform::ShowWarning(told); });
    }
    if (raised) {
        std::rethrow_exception(raised);
    }
    ResetSelection(true);
}

void TForm1::FormDestroy() {
    if (!session_) {
        return;
    }
    const std::string told = storage::ExitSaveMessage(session_->SaveAtExit(catalogue_));
    if (!told.empty()) {
        platform::ShowWarning(told);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window is never refused; it ends the event loop.
    event->accept();
    QCoreApplication::exit(0);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // A focused button takes its own Enter; the fields let it through to here. Enter from
    // anywhere else (the menu bar) runs nothing.
    const QWidget* from = QApplication::focusWidget();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && from &&
        centralWidget()->isAncestorOf(from)) {
        event->accept();
        Button1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::ComboBox1Change() {
    FillAlbumList();
}

void TForm1::ComboBox3Change() {
    ShowSelectedEntry();
}

void TForm1::Visualiation1Click() {
    if (catalogue_.Count() == 0) {
        return;
    }
    Form4->PrepareOpening(catalogue_);
    Form4->ShowModal();
}

void TForm1::Info1Click() {
    Form2->ShowModal();
}

void TForm1::Version1Click() {
    Form3->ShowModal();
}

Text TForm1::ArtistText() const {
    return platform::FromQt(ComboBox1->currentText());
}
Text TForm1::AlbumText() const {
    return platform::FromQt(ComboBox3->currentText());
}
Text TForm1::YearText() const {
    return platform::FromQt(Edit2->text());
}

Text TForm1::SelectedKey() const {
    return catalogue::TypedEntryKey(ArtistText(), AlbumText());
}

void TForm1::FillAlbumList() {
    ShowAlbums(catalogue::LinesOfArtist(
        catalogue_, catalogue::FitToWidth(ArtistText(), catalogue::kArtistWidth)));
}

void TForm1::ShowAlbums(const std::vector<std::size_t>& artist_lines) {
    std::vector<Text> albums;
    albums.reserve(artist_lines.size());
    for (std::size_t i : artist_lines) {
        albums.push_back(catalogue::RightTrim(catalogue::AlbumField(catalogue_.Get(i))));
    }
    // The reset empties the album text and the list; the first album then goes into the text.
    album_model_->SetSortedTexts(std::move(albums));
    if (album_model_->rowCount() == 0) {
        ComboBox3->setCurrentIndex(-1);
        return;
    }
    ComboBox3->setCurrentIndex(0);
    const Text key = SelectedKey();
    for (std::size_t i : artist_lines) {
        ShowIfSelected(key, catalogue_.Get(i));
    }
}

void TForm1::ShowSelectedEntry() {
    const Text key = SelectedKey();
    // Every matching line is shown in turn, so the last one in catalogue order wins.
    for (const std::string_view line : catalogue_.Lines()) {
        ShowIfSelected(key, line);
    }
}

void TForm1::ShowIfSelected(const Text& key, std::string_view line) {
    if (catalogue::EntryKey(line) != key) {
        return;
    }
    Edit2->setText(platform::ToQt(catalogue::YearField(line)));
    ComboBox2->setCurrentIndex(catalogue::MediaIndexOf(line));
    current_entry_ = Text(line);
}

void TForm1::ResetSelection(bool artists_on_demand) {
    current_entry_.clear();
    const std::optional<Text> first =
        artists_on_demand ? storage::FirstSortedArtist(catalogue_) : std::nullopt;
    if (first) {
        artist_model_->SetTextsOnDemand(*first, [this, revision = catalogue_.Revision()] {
            Q_ASSERT(catalogue_.Revision() == revision);  // see ChangeCatalogue
            return storage::SortedArtistList(catalogue_);
        });
    } else {
        artist_model_->SetTexts(storage::SortedArtistList(catalogue_));
    }
    const bool any = !artist_model_->Empty();
    ComboBox1->setCurrentIndex(any ? 0 : -1);
    if (any) {
        FillAlbumList();
    }
    UpdateCountLabel();
}

void TForm1::ChangeCatalogue(const std::function<void()>& change) {
    artist_model_->MakeTexts();
    platform::ChangeList(change);
}

void TForm1::UpdateCountLabel() {
    Label5->setText(ui::CountCaption(catalogue_.Count()));
}

void TForm1::AddArtist(Text artist) {
    // Qt shows the first item when a list that was empty gets one; the text stays as typed.
    const QString shown = ComboBox1->currentText();
    artist_model_->InsertSorted(std::move(artist));
    if (ComboBox1->currentText() != shown) {
        ComboBox1->setEditText(shown);
    }
}

void TForm1::Button1Click() {
    const Text artist = catalogue::UpperCaseAscii(ArtistText());
    SetEditText(ComboBox1, artist);
    if (catalogue::RightTrim(artist).empty()) {
        platform::ShowWarning(kNoArtist);
        return;
    }
    const Text album = catalogue::UpperCaseAscii(AlbumText());
    SetEditText(ComboBox3, album);
    if (catalogue::RightTrim(album).empty()) {
        platform::ShowWarning(kNoTitle);
        return;
    }
    if (catalogue::EntryExists(catalogue_, catalogue::TypedEntryKey(artist, album))) {
        platform::ShowWarning(kEntryExists);
        return;
    }
    const Text year = YearText();
    if (!catalogue::IsValidYear(year)) {
        platform::ShowWarning(kBadYear);
        return;
    }
    ChangeCatalogue([&] {
        catalogue_.Add(catalogue::BuildEntryLine(artist, album, year, ComboBox2->currentIndex()));
    });
    UpdateCountLabel();
    // One scan finds the artist's lines, for the artist combo and for FillAlbumList: the
    // artist is new when the line just added is its only one.
    const std::vector<std::size_t> artist_lines = catalogue::LinesOfArtist(
        catalogue_, catalogue::FitToWidth(artist, catalogue::kArtistWidth));
    if (artist_lines.size() == 1) {
        AddArtist(catalogue::RightTrim(artist));
    }
    ShowAlbums(artist_lines);
    AnnounceShown(true);
}

void TForm1::Button2Click() {
    const Text album = catalogue::UpperCaseAscii(AlbumText());
    SetEditText(ComboBox3, album);
    const Text artist = ArtistText();
    if (catalogue::FitToWidth(artist, catalogue::kArtistWidth) !=
        catalogue::ArtistField(current_entry_)) {
        platform::ShowError(kArtistChanged);
        return;
    }
    if (catalogue::RightTrim(album).empty()) {
        platform::ShowWarning(kNoTitle);
        return;
    }
    const Text year = YearText();
    if (!catalogue::IsValidYear(year)) {
        platform::ShowWarning(kBadYear);
        return;
    }
    // A new title may not give the entry the key of another line: one of the two would be
    // lost at the next load.
    const Text key = catalogue::TypedEntryKey(artist, album);
    if (key != catalogue::EntryKey(current_entry_) && catalogue::EntryExists(catalogue_, key)) {
        platform::ShowWarning(kEntryExists);
        return;
    }

    const Text line = catalogue::BuildEntryLine(artist, album, year, ComboBox2->currentIndex());
    const Text summary = catalogue::ModifySummary(current_entry_, line);
    if (summary.empty()) {
        platform::ShowWarning(kNothingChanged);
        return;
    }
    if (!platform::Confirm(kModificationOf + summary)) {
        return;
    }
    // A current entry that is no longer in the list gives -1, which Replace refuses with
    // ListIndexError.
    const long position = catalogue::LastIndexOf(catalogue_, current_entry_);
    ChangeCatalogue([&] { catalogue_.Replace(static_cast<std::size_t>(position), line); });
    FillAlbumList();
    AnnounceShown(false);
}

void TForm1::Button3Click() {
    const Text artist = ArtistText();
    const Text album = AlbumText();
    if (catalogue_.Count() == 0) {
        return;
    }
    const long position =
        catalogue::LastIndexOfKey(catalogue_, catalogue::TypedEntryKey(artist, album));
    const Text names = catalogue::EntryNames(artist, album);
    if (position < 0) {
        platform::ShowWarning(names + kNoSuchEntry);
        return;
    }
    if (!platform::Confirm(kDeletionOf + names)) {
        return;
    }
    ChangeCatalogue([&] { catalogue_.Delete(static_cast<std::size_t>(position)); });
    ResetSelection();
    AnnounceShown(true);
}

void TForm1::AnnounceShown(bool with_count) {
    QStringList parts;
    if (with_count) {
        parts << Label5->text();
    }
    for (const QString& shown : {ComboBox1->currentText(), ComboBox3->currentText(), Edit2->text(),
                                 ComboBox2->currentText()}) {
        if (!shown.trimmed().isEmpty()) {
            parts << shown.trimmed();
        }
    }
    platform::Announce(this, parts.join(QStringLiteral(", ")));
}
