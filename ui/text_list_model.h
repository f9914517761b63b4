// The items of a combo box as a read-only list model over Windows-1252 texts, each shown
// through the text bridge: the main window's editable combos (kept sorted by the
// catalogue's one ordering, catalogue::TextLess) and the search view's artist criterion (in
// catalogue order). Filling is one model reset and a new item one insert, so thousands of
// artists cost no widget item each. A long list can also be put in before it is made
// (SetTextsOnDemand): the model then holds it for every reader from that moment, answers its
// first item at once and makes the whole list the first time anything asks for more (the
// number of items, another item: a drop-down list opened, a key that moves through the items,
// a screen reader's query of the list).
#pragma once

#include <QAbstractListModel>
#include <functional>
#include <vector>

#include "catalogue/text.h"

namespace ui {

class TextListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The number of items; makes the texts put in on demand. Raises what making them raises
    // (std::bad_alloc).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The index of an item; the first item's, of texts put in on demand, without making them.
    // Raises as rowCount does.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;

    // True for the root of a model that holds items, without making them. Raises nothing.
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    // The item's text for the display and edit roles; nothing for other roles. Raises as
    // rowCount does, but for the first item.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Puts in the texts in their order, in one model reset.
    void SetTexts(std::vector<catalogue::Text> texts);

    // Puts in the texts in sorted order (a stable sort, so equal texts keep their order), in
    // one model reset.
    void SetSortedTexts(std::vector<catalogue::Text> texts);

    // Puts in, without making them, the texts that `make` returns, whose first is `first`.
    // `make` must give the same texts whenever it is called, so the caller makes them
    // (MakeTexts) before it changes what they are made from. Into an empty model, views are
    // told of a new layout, which makes none of them ask for the number of items (a model
    // reset would make a combo box count them at once); into a model that holds items, the
    // texts are made and put in by SetTexts. Raises what `make` raises in that case.
    void SetTextsOnDemand(catalogue::Text first,
                          std::function<std::vector<catalogue::Text>()> make);

    // Makes the texts put in on demand, when they are not made yet; the items that every
    // reader sees stay as they are. Raises what making them raises, and then leaves them to
    // be made at the next call.
    void MakeTexts() const;

    // Inserts the text after the items that sort equal to it; returns its row. The items
    // must be sorted.
    int InsertSorted(catalogue::Text text);

    // The bytes of item `row`, or the empty text when there is no such item. Raises as data
    // does.
    catalogue::Text TextAt(int row) const;

    // The items in their order. Raises as rowCount does.
    const std::vector<catalogue::Text>& Texts() const;

    // True when the model holds no item, without making any. Raises nothing.
    bool Empty() const noexcept { return !make_ && texts_.empty(); }
    // False while texts put in on demand are still to be made. Raises nothing.
    bool Made() const noexcept { return !make_; }

private:
    // Made on demand: texts_ is empty while make_ is set.
    mutable std::vector<catalogue::Text> texts_;
    mutable std::function<std::vector<catalogue::Text>()> make_;
    catalogue::Text first_;  // the first item while make_ is set
};

}  // namespace ui
