#include "ui/Unit2.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>

#include "platform/accessibility.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/layout_scale.h"
#include "platform/modal.h"
#include "platform/no_minimize.h"
#include "ui/clickable_label.h"
#include "ui/controls.h"

TForm2* Form2 = nullptr;

namespace {

// An icon with nothing in it: the window would otherwise show the application's icon.
QIcon NoIcon() {
    QPixmap empty(32, 32);
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

// The control of a row of the window's table, with the settings of its kind. Raises nothing.
ui::ClickableLabel* MakeControl(QWidget* parent, const TForm2::Control& row) {
    if (row.kind == TForm2::Kind::Picture) {
        auto* picture = new ui::ClickableLabel(parent);
        picture->setObjectName(QString::fromLatin1(row.name));
        picture->setPixmap(QPixmap(QStringLiteral(":/logo.bmp")));
        picture->setScaledContents(false);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    // Fixed size, the text centred from the top edge and broken at blanks, white bold window
    // font; a filled label paints its rectangle black first.
    auto* label =
        ui::MakeLabel<ui::ClickableLabel>(parent, row.name, row.caption, Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = platform::WindowFont();
    font.setBold(true);
    label->setFont(font);
    label->setAutoFillBackground(row.kind == TForm2::Kind::FilledLabel);
    return label;
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Info ..."));
    setWindowIcon(NoIcon());
    setFont(platform::WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    platform::SetHint(this, QStringLiteral("Info"));

    ui::MakeControls(*this, Controls(),
                     [this](const Control& row) { return MakeControl(this, row); });
    platform::DescribeByLabels(this, {Label1, Label2, Label3});

    connect(Image1, &ui::ClickableLabel::clicked, this,
            platform::GuardedSlot([this] { Image1Click(); }));
    connect(Label1, &ui::ClickableLabel::clicked, this,
            platform::GuardedSlot([this] { Label1Click(); }));
    connect(Label2, &ui::ClickableLabel::clicked, this,
            platform::GuardedSlot([this] { Label2Click(); }));
    connect(Label3, &ui::ClickableLabel::clicked, this,
            platform::GuardedSlot([this] { Label3Click(); }));

    platform::PlaceWindow(this, this, 185, 78, 327, 317);
    // It has no minimize button; a window manager that offers one anyway gets it back.
    platform::KeepFromMinimizing(this);
}

std::span<const TForm2::Control> TForm2::Controls() {
    using enum Kind;
    // clang-format off
    static const Control controls[] = {
        // member          name      kind         left  top  width  height  tab  caption, hint
        {&TForm2::Image1,  "Image1", Picture,        0,   0,   321,    241,  -1, {}, QStringLiteral("Mon Logo")},
        {&TForm2::Label1,  "Label1", FilledLabel,    0, 240,   321,     17,  -1, QStringLiteral("Phonodex ..."), QStringLiteral("Le programme")},
        {&TForm2::Label2,  "Label2", FilledLabel,    0, 264,   321,     17,  -1, QStringLiteral("Version 2.0a du 04/01/99"), QStringLiteral("La version")},
        {&TForm2::Label3,  "Label3", Label,          0, 288,   321,     17,  -1, QStringLiteral("Par Ludo Microsillon"), QStringLiteral("L'auteur")},
    };
    // clang-format on
    return controls;
}

int TForm2::ShowModal() {
    return platform::ExecModal(*this);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Escape, Enter and Space close the window, so that the keyboard never stays shut in it;
    // every other key does nothing.
    event->accept();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (mods == Qt::NoModifier) {
                reject();
            }
            break;
        default:
            break;
    }
}

void TForm2::Image1Click() {
    reject();
}

void TForm2::Label1Click() {
    reject();
}

void TForm2::Label2Click() {
    reject();
}

void TForm2::Label3Click() {
    reject();
}
