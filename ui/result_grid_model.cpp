#include "ui/result_grid_model.h"

#include <algorithm>

#include "catalogue/errors.h"
#include "platform/text_bridge.h"

namespace ui {

QString MediaNameOf(std::string_view line, const QStringList& media_names) {
    const int code = catalogue::MediaCodeOf(line);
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
    return parent.isValid() ? 0 : static_cast<int>(Count());
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole ||
        static_cast<std::size_t>(index.row()) >= Count()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const catalogue::Text line = LineAt(row);
    switch (index.column()) {
        case 0:
            return platform::ToQt(catalogue::ReadField(line, catalogue::kResultLine.artist));
        case 1:
            return platform::ToQt(catalogue::ReadField(line, catalogue::kResultLine.year));
        case 2:
            return platform::ToQt(catalogue::ReadField(line, catalogue::kResultLine.album));
        case 3:
            return MediaAt(row);
        default:
            return {};
    }
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

std::size_t ResultGridModel::Count() const {
    return results_ ? line_count_ : rows_.Count();
}

catalogue::Text ResultGridModel::LineAt(std::size_t row) const {
    if (results_) {
        return row < results_->Count() ? catalogue::ResultLine(results_->EntryLine(row))
                                       : catalogue::Text();
    }
    return catalogue::Text(row < rows_.Count() ? rows_.LineAt(row) : std::string_view());
}

QString ResultGridModel::MediaAt(std::size_t row) const {
    if (!results_) {
        return row < rows_.Count() ? rows_.MediaAt(row) : QString();
    }
    // The refresh found every media code a number; a line changed since shows no name.
    try {
        return row < results_->Count() ? MediaNameOf(results_->EntryLine(row), media_names_)
                                       : QString();
    } catch (const catalogue::ConversionError&) {
        return {};
    }
}

template <typename Assign>
void ResultGridModel::Update(std::size_t new_count, Assign assign) {
    // The count is the model's own: lines shown in place may have changed already.
    const bool reset = new_count != Count();
    if (reset) {
        beginResetModel();
    }
    assign();
    if (reset) {
        endResetModel();
    } else if (Count() != 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::DisplayRole});
    }
}

void ResultGridModel::ShowLines(const catalogue::ResultList& results, QStringList media_names) {
    Update(results.Count(), [&] {
        results_ = &results;
        line_count_ = results.Count();
        kept_.Clear();
        media_names_ = std::move(media_names);
        rows_ = {};
    });
}

void ResultGridModel::SetRows(ResultGridRows rows) {
    Update(rows.Count(), [&] {
        results_ = nullptr;
        line_count_ = 0;
        kept_.Clear();
        rows_ = std::move(rows);
    });
}

void ResultGridModel::Keep() {
    if (!results_ || results_ == &kept_) {
        return;
    }
    // The same cells as before: no signal.
    kept_ = *results_;
    results_ = &kept_;
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString names[kColumnCount] = {
        QStringLiteral("Artiste"), QStringLiteral("Ann\u00e9e"), QStringLiteral("Nom de l'album"),
        QStringLiteral("Media")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumnCount) {
        return names[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace ui
