/*
 * Serves a flat list of texts to views and can put off building it. SetTextsOnDemand stores the
 * first text and a function; while that function is pending, the index and text of row 0 are given
 * without running it. Asking for the row count, another row or the whole list, or inserting, goes
 * through MakeTexts, which runs the function once and drops it.
 */
#include "ui/text_list_model.h"

#include <algorithm>
#include <utility>

#include "catalogue/collation.h"
#include "platform/text_bridge.h"

namespace ui {

namespace {

bool ItemLess(const catalogue::Text& a, const catalogue::Text& b) {
    return catalogue::TextLess(a, b);
}

}  // namespace

int TextListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    MakeTexts();
    return static_cast<int>(texts_.size());
}

QModelIndex TextListModel::index(int row, int column, const QModelIndex& parent) const {
    // The base version checks the row against rowCount, which would build the whole list.
    if (make_ && row == 0 && column == 0 && !parent.isValid()) {
        return createIndex(0, 0);
    }
    return QAbstractListModel::index(row, column, parent);
}

bool TextListModel::hasChildren(const QModelIndex& parent) const {
    // Answered without rowCount for the same reason.
    return !parent.isValid() && !Empty();
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return platform::ToQt(TextAt(index.row()));
}

void TextListModel::SetTexts(std::vector<catalogue::Text> texts) {
    beginResetModel();
    texts_ = std::move(texts);
    // A pending function is dropped, or it would later overwrite these texts.
    make_ = nullptr;
    first_.clear();
    endResetModel();
}

void TextListModel::SetSortedTexts(std::vector<catalogue::Text> texts) {
    // Lists taken from the catalogue mostly come sorted already.
    if (!std::is_sorted(texts.begin(), texts.end(), ItemLess)) {
        std::stable_sort(texts.begin(), texts.end(), ItemLess);
    }
    SetTexts(std::move(texts));
}

void TextListModel::SetTextsOnDemand(catalogue::Text first,
                                     std::function<std::vector<catalogue::Text>()> make) {
    // Items already shown may have indexes on them, so they are replaced at once with a full
    // reset.
    if (!Empty()) {
        SetTexts(make());
        return;
    }
    // Nothing can refer to an item of an empty model, so no index moves; the views lay their
    // items out again when they are next shown, and ask for them then.
    emit layoutAboutToBeChanged();
    first_ = std::move(first);
    make_ = std::move(make);
    emit layoutChanged();
}

void TextListModel::MakeTexts() const {
    if (!make_) {
        return;
    }
    std::vector<catalogue::Text> made = make_();
    // `make` must return at least one text and begin with the `first` given earlier, since views
    // may already show it as row 0. No row signals are needed: rowCount builds the list before it
    // answers, so no smaller count was given out.
    Q_ASSERT(!made.empty() && made.front() == first_);
    texts_ = std::move(made);
    make_ = nullptr;
}

int TextListModel::InsertSorted(catalogue::Text text) {
    MakeTexts();
    // Needs texts already in ItemLess order, which SetTexts does not check. If rows 1 and 2 equal
    // the new text, it goes in at row 3.
    const auto place = std::upper_bound(texts_.begin(), texts_.end(), text, ItemLess);
    const int row = static_cast<int>(place - texts_.begin());
    beginInsertRows(QModelIndex(), row, row);
    texts_.insert(place, std::move(text));
    endInsertRows();
    return row;
}

catalogue::Text TextListModel::TextAt(int row) const {
    if (make_ && row == 0) {
        return first_;
    }
    MakeTexts();
    // A row outside the list gives an empty text.
    if (row < 0 || static_cast<std::size_t>(row) >= texts_.size()) {
        return {};
    }
    return texts_[static_cast<std::size_t>(row)];
}

const std::vector<catalogue::Text>& TextListModel::Texts() const {
    MakeTexts();
    return texts_;
}

}  // namespace ui
