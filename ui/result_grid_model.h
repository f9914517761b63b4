// The cells of the search view's result grid: one row per result line of the last refresh.
// Columns 0 to 2 are the line's artist field (bytes 1-20), year field (22-25) and album
// field (27-56), each with its trailing blanks; column 3 is the media name that the
// refresh found for the line. The model holds its own copy of the rows, so the grid keeps
// showing the last refresh however the result list changes afterwards.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace ui {

// The media name of a result line: the entry of `media_names` whose index is the line's
// media code (byte 58), empty when `media_names` has no such entry. Raises
// ConversionError when the media code is not a decimal whole number.
QString MediaNameOf(std::string_view line, const QStringList& media_names);

// The rows of one refresh: each a line and a media name, the lines kept in one buffer so
// that a snapshot of many rows costs a few allocations.
class ResultGridRows {
public:
    std::size_t Count() const { return rows_.size(); }
    // The line and the media name of a row; `row` must be below Count().
    std::string_view LineAt(std::size_t row) const;
    const QString& MediaAt(std::size_t row) const { return rows_[row].media_name; }

    // Makes room for `rows` rows of `bytes` bytes of lines in all.
    void Reserve(std::size_t rows, std::size_t bytes);
    // Appends a row.
    void Append(std::string_view line, QString media_name);

private:
    struct Row {
        std::size_t offset;
        std::size_t length;
        QString media_name;
    };
    std::string text_;
    std::vector<Row> rows_;
};

class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 4;

    // A model of one empty row, as the grid is at creation.
    explicit ResultGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

    // The cell's text for the display role; nothing for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Cells can be selected, never edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ResultGridRows& Rows() const { return rows_; }

    // Puts in the rows: one model reset when their number changes, else one change of
    // every cell.
    void SetRows(ResultGridRows rows);

private:
    ResultGridRows rows_;
};

}  // namespace ui
