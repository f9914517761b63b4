/*
 * Turns result lines into cell texts on request, from one of two sources chosen by shows_results_:
 * a copy of the result list or rows held in a buffer of its own. LineAt and MediaAt hide that
 * choice from data(), which cuts the fields out of the line. ShowLines and SetRows switch the
 * source through Update, which sends the views the matching signals, while LetGo empties the copy
 * without any signal and leaves the row count standing.
 */
#include "ui/result_grid_model.h"

#include <algorithm>

#include "platform/text_bridge.h"

namespace ui {

QString MediaNameOf(std::string_view line, const QStringList& media_names) {
    // With three names, code 2 gives the last one; code 3 or a negative code gives an empty name.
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
    // The row is recorded before its text is appended, because the buffer's size at that point is
    // the line's offset: lines of 5 and 7 bytes get offsets 0 and 5.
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
    // result_rows_ is used rather than results_.Count() because LetGo clears the list without
    // telling the views, which must go on seeing the same number of rows.
    return shows_results_ ? result_rows_ : rows_.Count();
}

catalogue::Text ResultGridModel::LineAt(std::size_t row) const {
    if (shows_results_) {
        // After LetGo a row can be below Count() and yet past the cleared list, so the list's own
        // count is tested.
        return row < results_.Count() ? results_.Get(row) : catalogue::Text();
    }
    return catalogue::Text(row < rows_.Count() ? rows_.LineAt(row) : std::string_view());
}

QString ResultGridModel::MediaAt(std::size_t row) const {
    if (shows_results_) {
        // Every media code of the copy is a number: ShowLines asks no less.
        return row < results_.Count() ? MediaNameOf(results_.EntryLine(row), media_names_)
                                      : QString();
    }
    return row < rows_.Count() ? rows_.MediaAt(row) : QString();
}

template <typename Assign>
void ResultGridModel::Update(std::size_t new_count, Assign assign) {
    // Compared before assign() changes Count(), and beginResetModel must also come before the
    // change. Going from 10 rows to 8 resets the model, which invalidates the views' indexes;
    // going from 10 to 10 keeps them and just has the cells read again.
    const bool reset = new_count != Count();
    if (reset) {
        beginResetModel();
    }
    assign();
    if (reset) {
        // With no rows there is no last cell to name in the signal.
        endResetModel();
    } else if (Count() != 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::DisplayRole});
    }
}

void ResultGridModel::ShowLines(const catalogue::ResultList& results, QStringList media_names) {
    Update(results.Count(), [&] {
        shows_results_ = true;
        results_ = results;
        result_rows_ = results.Count();
        media_names_ = std::move(media_names);
        rows_ = {};
    });
}

void ResultGridModel::SetRows(ResultGridRows rows) {
    // The count is passed by value before the lambda moves the rows away.
    Update(rows.Count(), [&] {
        shows_results_ = false;
        results_.Clear();
        result_rows_ = 0;
        rows_ = std::move(rows);
    });
}

void ResultGridModel::LetGo() noexcept {
    results_.Clear();
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString names[kColumnCount] = {QStringLiteral("Artiste"), QStringLiteral("Année"),
                                                QStringLiteral("Nom de l'album"),
                                                QStringLiteral("Media")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumnCount) {
        return names[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace ui
