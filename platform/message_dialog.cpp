#include "platform/message_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/modal.h"
#include "platform/no_minimize.h"

namespace platform {

namespace {

constexpr char kTextLabelName[] = "text";

// The box's message as a screen reader finds it: a static text that says it labels the box.
// The box's description is the same text: a screen reader reads a box by its description
// or by the texts in it that label nothing, so the message is read once.
class BoxTextAccessible : public QAccessibleWidget {
public:
    explicit BoxTextAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (QAccessibleInterface* box =
                    QAccessible::queryAccessibleInterface(widget()->window())) {
                found.append({box, QAccessible::Labelled});
            }
        }
        return found;
    }
};

// The box's icon, at the style's size for a message box icon, at the top of its place.
QLabel* MakeIconLabel(QWidget* box, QStyle::StandardPixmap icon) {
    auto* icon_label = new QLabel(box);
    icon_label->setObjectName("icon");
    const int icon_size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    icon_label->setPixmap(box->style()->standardIcon(icon, nullptr, box).pixmap(icon_size));
    icon_label->setAlignment(Qt::AlignTop);
    return icon_label;
}

// The box's message as plain text, word-wrapped within half the screen's width and as wide
// as its longest line within that.
QLabel* MakeTextLabel(QWidget* box, const QString& text) {
    // Named before it joins the box: its accessible interface is made by its name.
    auto* text_label = new QLabel;
    text_label->setObjectName(kTextLabelName);
    text_label->setParent(box);
    text_label->setTextFormat(Qt::PlainText);
    text_label->setText(text);
    text_label->setWordWrap(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int half_screen = screen ? screen->availableGeometry().width() / 2 : 400;
    text_label->setMaximumWidth(half_screen);
    const int natural = text_label->fontMetrics()
                            .boundingRect(QRect(0, 0, half_screen, 10000), Qt::TextWordWrap, text)
                            .width();
    text_label->setMinimumWidth(std::min(half_screen, natural + 2));
    return text_label;
}

}  // namespace

QAccessibleInterface* BoxInterfaceOf(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (class_name == QLatin1String(MessageDialog::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    }
    if (class_name == QLatin1String("QLabel") &&
        object->objectName() == QLatin1String(kTextLabelName) &&
        qobject_cast<MessageDialog*>(object->parent())) {
        return new BoxTextAccessible(static_cast<QLabel*>(object));
    }
    return nullptr;
}

MessageDialog::MessageDialog(const QString& caption, QStyle::StandardPixmap icon,
                             const QString& text, std::vector<Button> buttons, int default_index,
                             int escape_index, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      buttons_(std::move(buttons)),
      escape_index_(escape_index) {
    setWindowTitle(caption);
    setAccessibleDescription(text);
    setModal(true);

    auto* top = new QHBoxLayout;
    top->addWidget(MakeIconLabel(this, icon));
    top->addSpacing(12);
    top->addWidget(MakeTextLabel(this, text), 1);

    QHBoxLayout* row = MakeButtonRow(default_index);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(row);
    // The caption stays whole in the title bar, which the window system (or, on Wayland,
    // Qt's own decoration) draws centred, in a bold font, with up to three buttons on one
    // side: the box is as wide as the caption with room for three buttons on either side.
    QFont title_font = font();
    title_font.setBold(true);
    const QFontMetrics title_metrics(title_font);
    const int title_bar_width =
        title_metrics.horizontalAdvance(caption) + 6 * title_metrics.height() + 64;
    layout->addItem(new QSpacerItem(title_bar_width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    KeepFromMinimizing(this);
}

QHBoxLayout* MessageDialog::MakeButtonRow(int default_index) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const Button& button : buttons_) {
        row->addWidget(MakeAnswerButton(button));
    }
    row->addStretch();
    if (default_index >= 0) {
        push_buttons_[static_cast<std::size_t>(default_index)]->setDefault(true);
        push_buttons_[static_cast<std::size_t>(default_index)]->setFocus();
    }
    return row;
}

QPushButton* MessageDialog::MakeAnswerButton(const Button& button) {
    auto* push_button = new QPushButton(button.caption, this);
    const Answer answer = button.answer;
    // A button that takes the focus becomes the default, so Enter presses it.
    push_button->setAutoDefault(true);
    connect(push_button, &QPushButton::clicked, this, [this, answer] {
        answer_ = answer;
        accept();
    });
    push_buttons_.push_back(push_button);
    return push_button;
}

Answer MessageDialog::Run() {
    // Stays so only when the event loop ends under the box, as the program quits.
    answer_ = Answer::No;
    ExecModal(*this);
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
        // The frame, title bar included, is centred. The window manager frames a new box
        // only once it is shown, so its frame is not known yet: the box is given the frame
        // of the window it belongs to (the same window manager draws both alike). The place
        // is given as the client area's (setGeometry), which holds whether Qt knows the
        // frame or not.
        QMargins margins;
        if (const QWindow* window = windowHandle()) {
            margins = window->frameMargins();
            if (margins.isNull() && window->transientParent() != nullptr) {
                margins = window->transientParent()->frameMargins();
            }
        }
        QRect frame = geometry().marginsAdded(margins);
        frame.moveCenter(screen->geometry().center());
        setGeometry(frame.marginsRemoved(margins));
    }
}

void MessageDialog::reject() {
    // Reached by a close request from the window menu or the window manager.
    answer_ = Answer::Closed;
    QDialog::reject();
}

}  // namespace platform
