// The cells of the search view's result grid: one row per result line of the last refresh.
// Columns 0 to 2 are the line's artist field, year field and album field (by
// catalogue::kResultLine), each with its trailing blanks; column 3 is the media name of its
// media code. Cell texts are made only when a cell is drawn. The model shows either a copy
// of the result list (which shares its results, and keeps them as they were whatever the
// list does after), or rows of its own: those of a refresh that stopped part-way. Either way
// the grid keeps showing the last refresh however the result list changes afterwards.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"

namespace ui {

// The media name of a result line: the entry of `media_names` whose index is the line's
// media code, empty when `media_names` has no such entry. Raises ConversionError as
// catalogue::MediaCodeOf does.
QString MediaNameOf(std::string_view line, const QStringList& media_names);

// Rows of the model's own: each a line and a media name, the lines kept in one buffer so
// that a copy of many rows costs a few allocations.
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

class ResultGridModel : public QAbstractTableModel, public catalogue::ResultViewer {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 4;

    // A model of one empty row, as the grid is at creation.
    explicit ResultGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

    // The cell's text for the display role; nothing for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The columns' names, which a screen reader reads with a cell (the grid shows no
    // header): "Artiste", "Année", "Nom de l'album", "Media".
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Cells can be selected, never edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The number of rows.
    std::size_t Count() const;
    // The result line and the media cell of a row as shown: empty past the lines.
    catalogue::Text LineAt(std::size_t row) const;
    QString MediaAt(std::size_t row) const;

    // Shows a copy of `results`, one row per result line, the media names taken from
    // `media_names`. Every line's media code must be a number. Raises nothing.
    void ShowLines(const catalogue::ResultList& results, QStringList media_names);

    // Puts in rows of its own. Raises nothing.
    void SetRows(ResultGridRows rows);

    // Lets go of the copy of the result list until the next ShowLines, which the list's
    // change is about to be followed by; meanwhile the rows stay and their cells are empty.
    void LetGo() noexcept override;

private:
    // Puts in `new_count` rows through `assign`: one model reset when their number
    // changes, else one change of every cell.
    template <typename Assign>
    void Update(std::size_t new_count, Assign assign);

    bool shows_results_ = false;
    catalogue::ResultList results_;  // shown when shows_results_
    std::size_t result_rows_ = 0;    // the rows of results_, also after LetGo
    QStringList media_names_;
    ResultGridRows rows_;  // shown otherwise
};

}  // namespace ui
