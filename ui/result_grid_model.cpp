#include "result_grid_model.h"

#include "text_bridge.h"

namespace ui {

namespace {

// The bytes `from` to `to` (1-based, inclusive) of a line, as far as they exist.
std::string_view Field(std::string_view line, std::size_t from, std::size_t to) {
    if (line.size() < from) {
        return {};
    }
    return line.substr(from - 1, to - from + 1);
}

}  // namespace

QString MediaNameOf(std::string_view line, const QStringList& media_names) {
    const int code = catalogue::StrToInt(Field(line, 58, 58));
    return code >= 0 && code < media_names.size() ? media_names.at(code) : QString();
}

std::string_view ResultGridRows::LineAt(std::size_t row) const {
    return std::string_view(text_).substr(rows_[row].offset, rows_[row].length);
}

void ResultGridRows::Reserve(std::size_t rows, std::size_t bytes) {
    rows_.reserve(rows);
    text_.reserve(bytes);
}

void ResultGridRows::Append(std::string_view line, QString media_name) {
    rows_.push_back({text_.size(), line.size(), std::move(media_name)});
    text_.append(line);
}

ResultGridModel::ResultGridModel(QObject* parent) : QAbstractTableModel(parent) {
    rows_.Append({}, {});
}

int ResultGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.Count());
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole ||
        static_cast<std::size_t>(index.row()) >= rows_.Count()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const std::string_view line = rows_.LineAt(row);
    switch (index.column()) {
        case 0:
            return platform::ToQt(Field(line, 1, 20));
        case 1:
            return platform::ToQt(Field(line, 22, 25));
        case 2:
            return platform::ToQt(Field(line, 27, 56));
        case 3:
            return rows_.MediaAt(row);
        default:
            return {};
    }
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ResultGridModel::SetRows(ResultGridRows rows) {
    if (rows.Count() != rows_.Count()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (rows_.Count() != 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::DisplayRole});
    }
}

}  // namespace ui
