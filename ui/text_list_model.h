// The items of a combo box as a read-only list model over Windows-1252 texts, each shown
// through the text bridge: the main window's editable combos (kept sorted by the
// catalogue's one ordering, catalogue::TextLess) and the search view's artist criterion (in
// catalogue order). Filling is one model reset and a new item one insert, so thousands of
// artists cost no widget item each.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "catalogue/text.h"

namespace ui {

class TextListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The number of items.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The item's text for the display and edit roles; nothing for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Puts in the texts in their order, in one model reset.
    void SetTexts(std::vector<catalogue::Text> texts);

    // Puts in the texts in sorted order (a stable sort, so equal texts keep their order), in
    // one model reset.
    void SetSortedTexts(std::vector<catalogue::Text> texts);

    // Inserts the text after the items that sort equal to it; returns its row. The items
    // must be sorted.
    int InsertSorted(catalogue::Text text);

    // The bytes of item `row`, or the empty text when there is no such item.
    catalogue::Text TextAt(int row) const;

    // The items in their order.
    const std::vector<catalogue::Text>& Texts() const { return texts_; }

private:
    std::vector<catalogue::Text> texts_;
};

}  // namespace ui
