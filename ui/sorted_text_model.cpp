/*
 * Keeps one sorted vector of texts and converts a text for Qt only when its row is asked for.
 * SetTexts sets the order and Insert finds its place in it by binary search, so both must compare
 * through ItemLess.
 */
#include "sorted_text_model.h"

#include <algorithm>

#include "collation.h"
#include "text_bridge.h"

namespace ui {

namespace {

bool ItemLess(const catalogue::Text& a, const catalogue::Text& b) {
    return catalogue::TextLess(a, b);
}

}  // namespace

int SortedTextModel::rowCount(const QModelIndex& parent) const {
    // Items of a flat list have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant SortedTextModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return platform::ToQt(texts_[static_cast<std::size_t>(index.row())]);
}

void SortedTextModel::SetTexts(std::vector<catalogue::Text> texts) {
    // Lists taken from the catalogue mostly come sorted already.
    if (!std::is_sorted(texts.begin(), texts.end(), ItemLess)) {
        std::stable_sort(texts.begin(), texts.end(), ItemLess);
    }
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
}

int SortedTextModel::Insert(catalogue::Text text) {
    // The first item greater than the text: adding b to a, b, c gives row 2, after the equal b.
    const auto place = std::upper_bound(texts_.begin(), texts_.end(), text, ItemLess);
    const int row = static_cast<int>(place - texts_.begin());
    beginInsertRows(QModelIndex(), row, row);
    texts_.insert(place, std::move(text));
    endInsertRows();
    return row;
}

}  // namespace ui
