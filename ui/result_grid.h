// The search view's result grid: a four-column table over the rows of the last refresh,
// with no headers and no lines between cells, rows of 16 design pixels, a vertical scroll
// bar only and no editing. Its selection works as in a string grid: there is always a
// current cell and an anchor cell, and the selection is the block between them. A click
// puts both on a cell; a drag, or a click with Shift held, moves the anchor alone. A screen
// reader reads it as the table "Résultats de la recherche" with its rows and columns; a key
// that moves the anchor has it read the row reached and how many rows are selected, and a
// current cell moved while the grid has no focus is not told as a focus.
#pragma once

#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <array>
#include <vector>

#include "catalogue/text.h"
#include "ui/result_grid_model.h"

namespace ui {

struct GridCell {
    int row = 0;
    int column = 0;
    bool operator==(const GridCell&) const = default;
};

class ResultGrid : public QTableView {
    Q_OBJECT
public:
    // Column widths in design pixels before the first refresh.
    static constexpr int kInitialColumnWidth = 100;

    explicit ResultGrid(QWidget* parent = nullptr);

    // Sets the four column widths, given in design pixels.
    void SetColumnWidths(const std::array<int, ResultGridModel::kColumnCount>& widths);

    // Shows the result lines: row i from line i, the media names taken from `media_names`
    // (see MediaNameOf). The grid then has one row per line and keeps showing them, whatever
    // `results` does after, until the next Show. Raises ConversionError for the first line whose
    // media code is not a whole number; the grid then has its new number of rows, the rows before
    // that line are filled, that row shows the line's fields with its previous media cell, and the
    // later rows keep their previous cells (empty where the row is new).
    void Show(const catalogue::ResultList& results, const QStringList& media_names);

    // What the result list tells before a change that a Show follows (see ResultViewer).
    catalogue::ResultViewer& Viewer() { return *model_; }

    GridCell CurrentCell() const { return current_; }
    GridCell AnchorCell() const { return anchor_; }
    // The top and bottom rows of the selection.
    int SelectionTop() const { return std::min(current_.row, anchor_.row); }
    int SelectionBottom() const { return std::max(current_.row, anchor_.row); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Arrows, Page Up/Down, Home and End move the current cell (Shift: the anchor);
    // every other key goes on to the window, so Enter reaches its default button.
    void keyPressEvent(QKeyEvent* event) override;
    // Tells a screen reader of the new current cell only while the grid has the focus: the
    // rows after a refresh do not take the reader away from the control the user is on.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Puts in the rows of a refresh that stopped on row `stop`: the lines before it and its
    // fields, and the previous cells after it.
    void ShowPart(const catalogue::ResultList& results, const QStringList& media_names,
                  std::size_t stop);
    // After new rows: when their number is not `old_count` the current cell moves up to the
    // last row if its row is gone, and the anchor is put on it.
    void FollowRows(std::size_t old_count);
    // The cell under a point of the viewport, clamped into the grid.
    GridCell CellAt(const QPoint& point) const;
    // Moves the current cell and the anchor (extend: the anchor alone) to `cell`.
    void MoveTo(GridCell cell, bool extend);
    // Shows the block between current cell and anchor as the view's selection.
    void ShowSelection();
    // Has a screen reader speak the anchor's row and the number of rows selected, as
    // "ABBA, 1976, ARRIVAL, Cassette, 2 lignes sélectionnées". Raises nothing.
    void AnnounceSelection();

    ResultGridModel* model_;
    GridCell current_;
    GridCell anchor_;
    bool dragging_ = false;
};

}  // namespace ui
