/*
 * Builds a small modal dialog around one read-only list and runs it. The constructor does nearly
 * all the work: it colours the window, puts the fixed version lines into a string list model and
 * creates the list from the control table with that model attached. Nothing here changes the lines
 * afterwards, so a second showing needs no preparation. Key presses that reach the dialog pass
 * through an override that drops the cancel key and leaves the rest to QDialog.
 */
#include "ui/Unit3.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QListView>
#include <QPalette>
#include <QStringListModel>

#include "platform/accessibility.h"
#include "platform/hints.h"
#include "platform/layout_scale.h"
#include "platform/modal.h"
#include "platform/no_minimize.h"
#include "ui/item_height_delegate.h"

TForm3* Form3 = nullptr;

namespace {

// The history, one line per row, none longer than 36 characters.
QStringList VersionLines() {
    return {
        QStringLiteral("Version 1.x"),
        QStringLiteral("Écrite avec l'ancien outil, va bien."),
        QStringLiteral("Mais avec  Tricoteur  quand même,"),
        QStringLiteral("c'est plus marrant ..."),
        QString(),
        QStringLiteral("Version 2.0a"),
        QStringLiteral("La suite, écrite avec Tricoteur."),
    };
}

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("Form3");
    setWindowTitle(QStringLiteral("Infos sur les versions"));
    setFont(platform::WindowFont());
    QPalette colours = palette();
    // The background follows the theme's button colour instead of a fixed one.
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    platform::SetHint(this, QStringLiteral("Des informations sur las versions"));

    // Must come before MakeControls, whose callback hands lines_ to the list; the pointer has no
    // value until here.
    lines_ = new QStringListModel(VersionLines(), this);
    ui::MakeControls(*this, Controls(), [this](const Control& row) {
        auto* list = new QListView(this);
        list->setObjectName(QString::fromLatin1(row.name));
        list->setModel(lines_);
        // A view does not own its delegate, so the list is passed as parent and deletes it.
        list->setItemDelegate(new ui::ItemHeightDelegate(platform::WindowScale()(16), list));
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return list;
    });
    ListBox1->setAccessibleName(QStringLiteral("Historique des versions"));
    platform::ReadCurrentItemOnFocus(ListBox1);

    platform::PlaceWindow(this, this, 229, 164, 266, 144);
    // It has no minimize button; a window manager that offers one anyway gets it back.
    platform::KeepFromMinimizing(this);
}

std::span<const TForm3::Control> TForm3::Controls() {
    // clang-format off
    static const Control controls[] = {
        // member            name        kind           left  top  width  height  tab  caption, hint
        {&TForm3::ListBox1,  "ListBox1", Kind::History,    8,   8,   249,    129,   0, {}, QStringLiteral("De quoi k'il cause ...")},
    };
    // clang-format on
    return controls;
}

int TForm3::ShowModal() {
    return platform::ExecModal(*this);
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // QDialog::keyPressEvent would call reject() for this key, so the event is accepted and
    // dropped before it gets there.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
