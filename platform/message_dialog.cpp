/*
 * Builds a message box, runs it modally and turns the way it ended into an Answer. The constructor
 * lays out the icon, text and buttons; Run presets the answer, and a button's click or reject()
 * overwrites it before the event loop returns. Keys are turned into button clicks where possible,
 * so keyboard and mouse end the box by the same path.
 */
#include "platform/message_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/keyboard.h"
#include "platform/no_minimize.h"

namespace platform {

namespace {

// Returns the alert interface of a box, or nullptr for any other object: Qt's own for a
// dialog is a window of the dialog role, which a screen reader does not announce.
QAccessibleInterface* AlertOfBox(const QString& class_name, QObject* object) {
    // Qt asks each installed factory about objects of every class, so anything but a box must get
    // nullptr, which leaves it to the other factories.
    if (class_name != QLatin1String(MessageDialog::staticMetaObject.className()) || !object ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
}

}  // namespace

MessageDialog::MessageDialog(const QString& caption, QStyle::StandardPixmap icon,
                             const QString& text, std::vector<Button> buttons, int default_index,
                             int escape_index, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      buttons_(std::move(buttons)),
      escape_index_(escape_index) {
    // The static makes the first box install the factory, before it is shown; later boxes skip
    // this.
    static const bool alerts_installed = [] {
        QAccessible::installFactory(&AlertOfBox);
        return true;
    }();
    (void)alerts_installed;
    setWindowTitle(caption);
    setAccessibleDescription(text);
    setModal(true);

    auto* icon_label = new QLabel(this);
    icon_label->setObjectName("icon");
    const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_label->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(icon_size));
    icon_label->setAlignment(Qt::AlignTop);

    auto* text_label = new QLabel(this);
    text_label->setObjectName("text");
    text_label->setTextFormat(Qt::PlainText);
    text_label->setText(text);
    text_label->setWordWrap(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int half_screen = screen ? screen->availableGeometry().width() / 2 : 400;
    text_label->setMaximumWidth(half_screen);
    // A word-wrapped label left to itself may choose a narrow, tall shape. The text is measured at
    // the widest size allowed and that width becomes the minimum: with a limit of 960, a text 300
    // wide gets 302, and one 959 wide gets 960, so the minimum never passes the maximum.
    const int natural = text_label->fontMetrics()
                            .boundingRect(QRect(0, 0, half_screen, 10000), Qt::TextWordWrap, text)
                            .width();
    text_label->setMinimumWidth(std::min(half_screen, natural + 2));

    auto* top = new QHBoxLayout;
    top->addWidget(icon_label);
    top->addSpacing(12);
    top->addWidget(text_label, 1);

    auto* row = new QHBoxLayout;
    row->addStretch();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(buttons_[i].caption, this);
        const Answer answer = buttons_[i].answer;
        // A button that takes the focus becomes the default, so Enter presses it.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, answer] {
            // Stored before accept(), which ends the event loop that Run waits in. accept() does
            // not pass through reject(), so the answer stands.
            answer_ = answer;
            accept();
        });
        push_buttons_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch();
    // A negative index leaves the box without a chosen default; any other must be a valid position
    // in the list, as it is not checked here.
    if (default_index >= 0) {
        push_buttons_[static_cast<std::size_t>(default_index)]->setDefault(true);
        push_buttons_[static_cast<std::size_t>(default_index)]->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(row);
    // Keeps the box at the size its contents need, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    KeepFromMinimizing(this);
}

Answer MessageDialog::Run() {
    // Stays so only when the event loop ends under the box, as the program quits.
    answer_ = Answer::No;
    RunModal(*this);
    return answer_;
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    // Taken before QDialog sees it, since QDialog would call reject() and the answer would be
    // Closed instead of the cancel button's. With a negative escape index the key is swallowed and
    // the box stays open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escape_index_ >= 0) {
            push_buttons_[static_cast<std::size_t>(escape_index_)]->click();
        }
        return;
    }
    // With Alt the letter reaches the button's own shortcut; without, it arrives here.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        for (QPushButton* button : push_buttons_) {
            // The mnemonic of "&Oui" is Alt+O, whose key part is compared with the key pressed, so
            // O matches with or without Shift. A caption without "&", such as "OK", gives an empty
            // sequence and is passed over.
            const QKeySequence letter = QKeySequence::mnemonic(button->text());
            if (!letter.isEmpty() && letter[0].key() == event->key()) {
                button->click();
                return;
            }
        }
    }
    // Enter is among the keys left to QDialog, which clicks the default button.
    QDialog::keyPressEvent(event);
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame, title bar included, is centred, so this waits until the box is being shown
        // and its size is settled.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void MessageDialog::reject() {
    // Reached by a close request from the window menu or the window manager.
    answer_ = Answer::Closed;
    QDialog::reject();
}

}  // namespace platform
