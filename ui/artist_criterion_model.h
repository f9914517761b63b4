// The items of the search view's artist criterion: a read-only list model over a vector of
// Windows-1252 texts, each shown through the text bridge. Replacing the texts is one model
// reset, so thousands of artists cost no widget item each.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "text.h"

namespace ui {

class ArtistCriterionModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The number of items.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The item's text for the display and edit roles; nothing for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Puts in the items, in their order.
    void SetTexts(std::vector<catalogue::Text> texts);

    // The bytes of item `row`, or the empty text when there is no such item.
    catalogue::Text TextAt(int row) const;

private:
    std::vector<catalogue::Text> texts_;
};

}  // namespace ui
