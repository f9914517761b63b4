#include "platform/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtGlobal>

#include "platform/message_dialog.h"
#include "platform/text_boundaries.h"

namespace platform {

namespace {

// The object name of the notification object of a window (tests read announcements by it).
constexpr char kNotificationName[] = "phonodex_notification";

// The text queries that every readable control answers alike, over its whole text.
class WholeText : public QAccessibleTextInterface {
public:
    // Returns the control's whole text.
    virtual QString Whole() const = 0;

    // An `end` that is negative or too large means the end of the text. `start` is bounded after
    // it, so the length cannot be negative: in a text of 5, (3, -1) gives the last two characters
    // and (7, 2) gives none.
    QString text(int start, int end) const override {
        const QString whole = Whole();
        if (end < 0 || end > whole.size()) {
            end = int(whole.size());
        }
        start = qBound(0, start, end);
        return whole.mid(start, end - start);
    }
    int characterCount() const override { return int(Whole().size()); }
    // The text carries no attributes of its own: one run over all of it, so that a screen
    // reader that reads by runs reads it whole.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        return Item(offset, boundary, TextSide::At, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return Item(offset, boundary, TextSide::Before, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return Item(offset, boundary, TextSide::After, start, end);
    }

private:
    // The common end of the three queries above, which differ only in the side. The text and both
    // offsets come from one TextItem, so they agree with each other.
    QString Item(int offset, QAccessible::TextBoundaryType boundary, TextSide side, int* start,
                 int* end) const {
        if (offset == -2) {  // AT-SPI's "at the caret"
            offset = cursorPosition();
        }
        const TextItem item = TextItemOf(Whole(), offset, boundary, side);
        *start = item.start;
        *end = item.end;
        return item.text;
    }
};

// The edit part of `edit`'s combo box, or nullptr for an edit on its own.
QComboBox* ComboOfEdit(const QLineEdit* edit) {
    auto* combo = qobject_cast<QComboBox*>(edit->parentWidget());
    // A combo box as parent is not enough: it must also hold this very edit as its own.
    return combo && combo->lineEdit() == edit ? combo : nullptr;
}

// A single-line edit, read as Qt reads it but for the text queries above (what Qt's own does
// instead: platform/README.md). Text set through
// the interface (an assistive tool filling a field) goes in as a paste does, by the field's
// own rules: its validator and its length.
class EditAccessible : public QAccessibleWidget,
                       public WholeText,
                       public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(object()); }
    QString Whole() const override {
        // An edit that masks its input reads as empty, and so do the text queries and the value
        // built on this, so that a password is not spoken.
        return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString();
    }

    // The caller gets a bare pointer and takes it for the interface it asked for. With several
    // base classes each has its own address in the object, so the cast to the exact base must come
    // before the conversion to void*.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface && !Edit()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return Whole();
        }
        // An edit part is read by its combo box's label; a name would stand for its text
        // when it is empty.
        if (kind == QAccessible::Name && ComboOfEdit(Edit())) {
            return QString();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The same test as in interface_cast, so that the state says editable just when the
        // editing interface is given.
        state.editable = !Edit()->isReadOnly();
        state.readOnly = Edit()->isReadOnly();
        state.selectableText = true;
        state.focusable = true;
        return state;
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        // A label set by LabelField has the combo box as its buddy, not the edit inside it, so the
        // edit borrows the combo box's label relations. `match` is a set of flags, hence the bit
        // test.
        if (QComboBox* combo = ComboOfEdit(Edit()); combo && (match & QAccessible::Label)) {
            if (QAccessibleInterface* outer = QAccessible::queryAccessibleInterface(combo)) {
                found += outer->relations(QAccessible::Label);
            }
        }
        return found;
    }

    using WholeText::text;
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has one selection at most, so any other index gives the empty range 0, 0.
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + int(Edit()->selectedText().size());
        }
    }
    // Replaces the selection there is, since the edit cannot hold a second one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void setSelection(int, int start, int end) override {
        // Qt takes a start and a length, not an end. An `end` before `start` gives a negative
        // length, which selects towards the left.
        Edit()->setSelection(start, end - start);
    }
    void removeSelection(int) override { Edit()->deselect(); }
    // Works out the place from the font: the width of the text before `offset`, moved right by the
    // margins. With contents starting at 1, no text margin and 30 pixels of text before it, the
    // character stands at x = 1 + 0 + 2 + 30 = 33.
    QRect characterRect(int offset) const override {
        const QString whole = Whole();
        const QFontMetrics metrics(Edit()->font());
        const QRect contents = Edit()->contentsRect();
        const int frame = 2;  // the frame's inner margin beside the text
        offset = qBound(0, offset, int(whole.size()));
        const int x = contents.left() + Edit()->textMargins().left() + frame +
                      metrics.horizontalAdvance(whole.left(offset));
        // The place after the last character has no glyph to measure and gets a width of 1, like a
        // caret.
        const int width = offset < whole.size() ? metrics.horizontalAdvance(whole.at(offset)) : 1;
        // Centres the text's height in the field: contents 20 high and a font 14 high leave 3
        // above.
        const QRect local(x, contents.top() + (contents.height() - metrics.height()) / 2, width,
                          metrics.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    // The field scrolls to follow its cursor, so visiting `end` and then `start` brings the range
    // into view. `start` comes last so that the beginning shows when the range is wider than the
    // field; the cursor stays there.
    void scrollToSubstring(int start, int end) override {
        Edit()->setCursorPosition(end);
        Edit()->setCursorPosition(start);
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        // Measured on the real text, not on Whole(), which is empty for a masked edit and would
        // pull both offsets to 0.
        const int size = int(Edit()->text().size());
        start = qBound(0, start, size);
        // An `end` before `start` becomes `start`, which makes the call a plain insertion.
        end = qBound(start, end, size);
        // insert() replaces what is selected, so the range is selected first: (2, 4, "X") on
        // "abcdef" gives "abXef". For an empty range, moving the cursor also drops an older
        // selection, which insert() would otherwise delete.
        if (end > start) {
            Edit()->setSelection(start, end - start);
        } else {
            Edit()->setCursorPosition(start);
        }
        Edit()->insert(text);
    }
};

// A combo box: Qt's roles, children and actions, and, for a drop-down list that cannot be
// typed into, its chosen item as its text (what Qt's own does instead: platform/README.md).
class ComboAccessible : public QAccessibleWidget, public WholeText {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* Combo() const { return static_cast<QComboBox*>(object()); }
    QString Whole() const override { return Combo()->currentText(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // A combo box that can be typed into leaves the text interface to its edit, which is its
        // child 1.
        if (type == QAccessible::TextInterface && !Combo()->isEditable()) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    // The list is child 0 and the edit, if there is one, child 1. child and indexOfChild must keep
    // to the same numbers, or a reader walking the tree loses its place.
    int childCount() const override { return Combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(Combo()->view());
        }
        if (index == 1 && Combo()->isEditable()) {
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        }
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() == Combo()->view()) {
            return 0;
        }
        // isEditable() is tested first because lineEdit() is nullptr without an edit, and an
        // interface whose object is gone would compare equal to that.
        if (child && Combo()->isEditable() && child->object() == Combo()->lineEdit()) {
            return 1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Named after its current text, as Qt names it on this platform; read by its label.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Value) {
            const QString current = Whole();
            // With no current text the name falls back to Qt's, which is the label's text once
            // LabelField has set it. An empty value stays empty.
            return current.isEmpty() && kind == QAccessible::Name ? QAccessibleWidget::text(kind)
                                                                  : current;
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // The list's visibility decides both flags, as it decides in doAction whether to open or
        // close.
        state.expanded = Combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.editable = Combo()->isEditable();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // Both names do the same thing: they open a closed list and close an open one. Other
        // names, such as Qt's own for setting the focus, go to the base class.
        if (name == showMenuAction() || name == pressAction()) {
            if (Combo()->view()->isVisible()) {
                Combo()->hidePopup();
            } else {
                Combo()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    using WholeText::text;
    // The chosen item is text without a caret or a selection, so these answers are fixed. Item
    // turns "at the caret" into 0 through this one, which reads from the first character.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    void addSelection(int, int) override {}
    void setSelection(int, int, int) override {}
    void removeSelection(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
};

// The notification object of a window: named after the last message announced.
class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override {
        // Announce stores the message in the widget's accessible name, and this hands it on. Other
        // kinds of text stay empty, so that nothing else is spoken with it.
        return kind == QAccessible::Name ? widget()->accessibleName() : QString();
    }
};

QAccessibleInterface* InterfaceOf(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (class_name == QLatin1String("QLineEdit")) {
        return new EditAccessible(static_cast<QLineEdit*>(object));
    }
    if (class_name == QLatin1String("QComboBox")) {
        return new ComboAccessible(static_cast<QComboBox*>(object));
    }
    if (object->objectName() == QLatin1String(kNotificationName)) {
        return new NotificationAccessible(static_cast<QWidget*>(object));
    }
    return BoxInterfaceOf(class_name, object);
}

// Tells a screen reader that the current item of a view has the focus, once the view's own
// focus is told.
class CurrentItemOnFocus : public QObject {
public:
    // The view is the parent, so the filter goes when the view does and `view_` stays valid as
    // long as it is used.
    explicit CurrentItemOnFocus(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // The filter sees the event before the view does. A timer of 0 waits until the event
            // loop runs again, when the view has handled its focus; with `this` as context, the
            // call is dropped if the filter is destroyed first.
            QTimer::singleShot(0, this, [this] { TellCurrentItem(); });
        }
        // Returning false passes the event on to the view; true would keep the focus event from
        // it.
        return false;
    }

private:
    void TellCurrentItem() const {
        const QModelIndex current = view_->currentIndex();
        QAccessibleInterface* outer = QAccessible::queryAccessibleInterface(view_);
        QAccessibleTableInterface* table = outer ? outer->tableInterface() : nullptr;
        // The focus may have moved on while the timer waited, an empty list has no current item,
        // and a view may offer no table interface. In each case there is nothing to tell.
        if (!view_->hasFocus() || !current.isValid() || !table) {
            return;
        }
        if (QAccessibleInterface* cell = table->cellAt(current.row(), current.column())) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }

    QAbstractItemView* view_;
};

}  // namespace

void KeepGtkAccessibilityBridgeOut() {
    // GTK 3 loads the bridge of at-spi2-atk in gtk_init unless this is set; Qt's bridge
    // does not read it.
    qputenv("NO_AT_BRIDGE", "1");
}

void InstallAccessibility() {
    // A local static is initialised once, so later calls do nothing and each function that needs
    // the factory can call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&InterfaceOf);
        return true;
    }();
    (void)installed;
}

void LabelField(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    // A closed drop-down list changed with the arrow keys says nothing of itself to a screen
    // reader (its open list is read item by item).
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && !combo->isEditable()) {
        QObject::connect(combo, &QComboBox::activated, combo, [combo] {
            if (!combo->view()->isVisible()) {
                Announce(combo, combo->currentText());
            }
        });
    }
}

// Joins the labels' texts in the order of the list, a blank between them, into the window's
// description. The texts are copied at the call, so later changes to a label do not reach it.
void DescribeByLabels(QWidget* window, const QList<QLabel*>& labels) {
    QStringList texts;
    for (QLabel* label : labels) {
        texts << label->text();
        label->setBuddy(window);
    }
    window->setAccessibleDescription(texts.join(QLatin1Char(' ')));
}

void ReadCurrentItemOnFocus(QAbstractItemView* view) {
    new CurrentItemOnFocus(view);
}

void Announce(QWidget* widget, const QString& message) {
    QWidget* window = widget->window();
    auto* notification = window->findChild<QWidget*>(kNotificationName);
    if (!notification) {
        // Named before it has a parent: its accessible interface is made, by its name, as
        // soon as it joins the window. A window of its own, shown but never put on the
        // screen: a screen reader speaks a notification inside a dialog after the dialog's
        // name and texts, one of its own alone.
        notification = new QWidget;
        notification->setObjectName(kNotificationName);
        notification->setParent(window,
                                Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        notification->setAttribute(Qt::WA_DontShowOnScreen);
        notification->setAttribute(Qt::WA_ShowWithoutActivating);
        notification->setAttribute(Qt::WA_QuitOnClose, false);
        notification->setFocusPolicy(Qt::NoFocus);
        notification->setGeometry(0, 0, 1, 1);
        notification->show();
    }
    notification->setAccessibleName(message);
    // A screen reader speaks a notification when it appears.
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace platform
