// The items of the main window's editable combos (artists, albums): a read-only list model
// over texts kept sorted by the catalogue's one ordering (catalogue::TextLess), each shown
// through the text bridge. Filling is one model reset and a new item is one sorted insert,
// so thousands of artists cost no widget item each.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "text.h"

namespace ui {

class SortedTextModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    // The number of items.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The item's text for the display and edit roles; nothing for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Puts in the texts in sorted order (a stable sort, so equal texts keep their order), in
    // one model reset.
    void SetTexts(std::vector<catalogue::Text> texts);

    // Inserts the text after the items that sort equal to it; returns its row.
    int Insert(catalogue::Text text);

  private:
    std::vector<catalogue::Text> texts_;
};

}  // namespace ui
