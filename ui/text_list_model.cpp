/*
 * Holds the texts in one vector and converts each for Qt only on request. SetSortedTexts orders
 * its argument, then leaves the reset to SetTexts. InsertSorted searches by the same comparison,
 * so after a plain SetTexts it needs the caller's order to match ItemLess.
 */
#include "ui/text_list_model.h"

#include <algorithm>

#include "catalogue/collation.h"
#include "platform/text_bridge.h"

namespace ui {

namespace {

bool ItemLess(const catalogue::Text& a, const catalogue::Text& b) {
    return catalogue::TextLess(a, b);
}

}  // namespace

int TextListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    // A row past the end is left to TextAt, so it yields the converted empty text.
    return platform::ToQt(TextAt(index.row()));
}

void TextListModel::SetTexts(std::vector<catalogue::Text> texts) {
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
}

void TextListModel::SetSortedTexts(std::vector<catalogue::Text> texts) {
    // Lists taken from the catalogue mostly come sorted already.
    if (!std::is_sorted(texts.begin(), texts.end(), ItemLess)) {
        std::stable_sort(texts.begin(), texts.end(), ItemLess);
    }
    SetTexts(std::move(texts));
}

int TextListModel::InsertSorted(catalogue::Text text) {
    const auto place = std::upper_bound(texts_.begin(), texts_.end(), text, ItemLess);
    // Taken before the insertion, which may reallocate the vector and invalidate place.
    const int row = static_cast<int>(place - texts_.begin());
    beginInsertRows(QModelIndex(), row, row);
    texts_.insert(place, std::move(text));
    endInsertRows();
    return row;
}

catalogue::Text TextListModel::TextAt(int row) const {
    // Covers -1, Qt's usual row for no current item.
    if (row < 0 || static_cast<std::size_t>(row) >= texts_.size()) {
        return {};
    }
    return texts_[static_cast<std::size_t>(row)];
}

}  // namespace ui
