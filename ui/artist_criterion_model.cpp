/*
 * Serves a vector of catalogue texts to a view row by row, converting each one only when the view
 * asks for it.
 */
#include "artist_criterion_model.h"

#include "text_bridge.h"

namespace ui {

int ArtistCriterionModel::rowCount(const QModelIndex& parent) const {
    // List items have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant ArtistCriterionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return platform::ToQt(TextAt(index.row()));
}

void ArtistCriterionModel::SetTexts(std::vector<catalogue::Text> texts) {
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
}

catalogue::Text ArtistCriterionModel::TextAt(int row) const {
    // Also catches -1, the index of a combo box with no choice.
    if (row < 0 || static_cast<std::size_t>(row) >= texts_.size()) {
        return {};
    }
    return texts_[static_cast<std::size_t>(row)];
}

}  // namespace ui
