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

// One of the three labels: fixed size, its text centred from the top edge and broken at
// blanks, white bold window font; `filled` paints its rectangle black first.
ui::ClickableLabel* MakeInfoLabel(QWidget* parent, const char* name, const QString& text,
                                  bool filled, int top, const QString& hint) {
    auto* label = ui::MakeLabel<ui::ClickableLabel>(parent, name, text, Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = platform::WindowFont();
    font.setBold(true);
    label->setFont(font);
    label->setAutoFillBackground(filled);
    platform::Place(label, 0, top, 321, 17);
    platform::SetHint(label, hint);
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

    // Created in drawing order: a later control lies over an earlier one.
    Image1 = new ui::ClickableLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.bmp")));
    Image1->setScaledContents(false);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::Place(Image1, 0, 0, 321, 241);
    platform::SetHint(Image1, QStringLiteral("Mon Logo"));

    Label1 = MakeInfoLabel(this, "Label1", QStringLiteral("Phonodex ..."), true, 240,
                           QStringLiteral("Le programme"));
    Label2 = MakeInfoLabel(this, "Label2", QStringLiteral("Version 2.0a du 04/01/99"), true, 264,
                           QStringLiteral("La version"));
    Label3 = MakeInfoLabel(this, "Label3", QStringLiteral("Par Ludo Microsillon"), false, 288,
                           QStringLiteral("L'auteur"));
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
