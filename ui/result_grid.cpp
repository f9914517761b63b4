/*
 * Draws the rows of a refresh and runs a block selection of its own on top of QTableView. The
 * state is two cells, current_ and anchor_: mouse and key handlers work out a target cell and hand
 * it to MoveTo, which updates them, and ShowSelection copies the block between them into the
 * view's selection model. New results come in through Show, which replaces the model's rows, whole
 * or in part, and then has FollowRows fit the two cells to the new row count.
 */
#include "ui/result_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "catalogue/errors.h"
#include "platform/accessibility.h"
#include "platform/layout_scale.h"

namespace ui {

namespace {

constexpr int kRowHeight = 16;

}  // namespace

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent), model_(new ResultGridModel(this)) {
    setModel(model_);
    setAccessibleName(QStringLiteral("Résultats de la recherche"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lowered before the row height is set: a header keeps its sections at or above its minimum,
    // which by default depends on the style and could exceed the height wanted here.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(platform::WindowScale()(kRowHeight));
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection is the grid's own; the view only draws it.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the grid for the next control instead of walking through the cells.
    setTabKeyNavigation(false);
    SetColumnWidths(
        {kInitialColumnWidth, kInitialColumnWidth, kInitialColumnWidth, kInitialColumnWidth});
    ShowSelection();
}

void ResultGrid::SetColumnWidths(const std::array<int, ResultGridModel::kColumnCount>& widths) {
    for (int column = 0; column < ResultGridModel::kColumnCount; ++column) {
        setColumnWidth(column, platform::WindowScale()(widths[static_cast<std::size_t>(column)]));
    }
}

void ResultGrid::Show(const catalogue::ResultList& results, const QStringList& media_names) {
    // Only a list that holds a code that is no number is read row by row for the first one:
    // in result order, that pass alone cost 15 to 20 ms at a million results.
    std::size_t row = 0;
    try {
        for (; !results.MediaCodesAreNumbers() && row < results.Count(); ++row) {
            catalogue::MediaCodeOf(results.EntryLine(row));
        }
    } catch (const catalogue::ConversionError&) {
        ShowPart(results, media_names, row);
        throw;
    }
    // Taken before ShowLines replaces the rows, since FollowRows compares the two counts.
    const std::size_t old_count = model_->Count();
    model_->ShowLines(results, media_names);
    FollowRows(old_count);
}

void ResultGrid::ShowPart(const catalogue::ResultList& results, const QStringList& media_names,
                          std::size_t stop) {
    const std::size_t old_count = model_->Count();
    // Built aside because LineAt and MediaAt still read the model's previous rows, which SetRows
    // then replaces. Going from 3 rows to 5 with stop = 1, row 0 is new, row 1 joins the new line
    // to the old media cell, row 2 is the old one, and rows 3 and 4 come out empty.
    ResultGridRows rows;
    rows.Reserve(results.Count(), results.Count() * catalogue::kEntryLineLength);
    for (std::size_t i = 0; i < stop; ++i) {
        rows.Append(results.Get(i), MediaNameOf(results.EntryLine(i), media_names));
    }
    rows.Append(results.Get(stop), model_->MediaAt(stop));
    for (std::size_t later = stop + 1; later < results.Count(); ++later) {
        rows.Append(model_->LineAt(later), model_->MediaAt(later));
    }
    model_->SetRows(std::move(rows));
    FollowRows(old_count);
}

// With an equal count both cells stay, so a selected block survives the refresh. Otherwise the
// block shrinks to the current cell: from row 9 with 4 rows left, min(9, 3) puts it on row 3.
void ResultGrid::FollowRows(std::size_t old_count) {
    if (model_->Count() != old_count) {
        current_.row = std::min(current_.row, model_->rowCount() - 1);
        anchor_ = current_;
    }
    ShowSelection();
}

GridCell ResultGrid::CellAt(const QPoint& point) const {
    const int last_row = model_->rowCount() - 1;
    const int last_column = ResultGridModel::kColumnCount - 1;
    // rowAt and columnAt give -1 past the ends of the table. During a drag, such a point is taken
    // to the row at the top of the viewport or the last row, and to the first or last column.
    int row = rowAt(point.y());
    int column = columnAt(point.x());
    if (row < 0) {
        row = point.y() < 0 ? rowAt(0) : last_row;
    }
    if (column < 0) {
        column = point.x() < 0 ? 0 : last_column;
    }
    return {std::clamp(row, 0, last_row), std::clamp(column, 0, last_column)};
}

// The anchor is the end that moves, and the current cell the one that stays put when extending.
// Scrolling therefore follows `cell`, not the current cell.
void ResultGrid::MoveTo(GridCell cell, bool extend) {
    anchor_ = cell;
    if (!extend) {
        current_ = cell;
    }
    ShowSelection();
    scrollTo(model_->index(cell.row, cell.column));
}

void ResultGrid::ShowSelection() {
    QItemSelectionModel* selection = selectionModel();
    if (!selection || model_->rowCount() == 0) {
        return;
    }
    // The two cells can be any opposite corners: current (row 2, column 3) and anchor (row 5,
    // column 1) give the block from (2, 1) to (5, 3).
    const QModelIndex top_left =
        model_->index(SelectionTop(), std::min(current_.column, anchor_.column));
    const QModelIndex bottom_right =
        model_->index(SelectionBottom(), std::max(current_.column, anchor_.column));
    // NoUpdate moves the current index without touching the selection, which the next call
    // replaces in one step. NoSelection mode limits what the user does in the view, not these
    // direct calls.
    selection->setCurrentIndex(model_->index(current_.row, current_.column),
                               QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(top_left, bottom_right), QItemSelectionModel::ClearAndSelect);
}

void ResultGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    if (rowAt(point.y()) < 0 || columnAt(point.x()) < 0) {
        return;  // below the last row or right of the last column: no cell
    }
    // Set only once the press has hit a cell, so a drag begun on the blank area selects nothing.
    dragging_ = true;
    MoveTo(CellAt(point), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ResultGrid::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && event->buttons().testFlag(Qt::LeftButton)) {
        const GridCell cell = CellAt(event->position().toPoint());
        // Moves within the same cell would repeat the selection and the scrolling for no change.
        if (!(cell == anchor_)) {
            MoveTo(cell, true);
        }
    }
}

void ResultGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
}

void ResultGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second click on the same cell.
    mousePressEvent(event);
}

void ResultGrid::keyPressEvent(QKeyEvent* event) {
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // Shift goes on from the moving end. With the current cell on row 2 and the anchor on row 5,
    // Shift+Down takes the anchor to row 6, while Down alone puts both on row 3.
    GridCell cell = extend ? anchor_ : current_;
    // Whole rows that fit in the viewport: 330 pixels over rows of 16 give 20. The inner max
    // avoids a division by zero when there is no row 0, the outer one makes a page at least one
    // row.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)));
    switch (event->key()) {
        case Qt::Key_Up:
            --cell.row;
            break;
        case Qt::Key_Down:
            ++cell.row;
            break;
        case Qt::Key_Left:
            --cell.column;
            break;
        case Qt::Key_Right:
            ++cell.column;
            break;
        case Qt::Key_PageUp:
            cell.row -= page;
            break;
        case Qt::Key_PageDown:
            cell.row += page;
            break;
        case Qt::Key_Home:
            (control ? cell.row : cell.column) = 0;
            break;
        case Qt::Key_End:
            if (control) {
                cell.row = model_->rowCount() - 1;
            } else {
                cell.column = ResultGridModel::kColumnCount - 1;
            }
            break;
        default:
            event->ignore();
            return;
    }
    // Steps past an edge stop on it: Page Up by 20 from row 3 gives -17, then row 0.
    cell.row = std::clamp(cell.row, 0, model_->rowCount() - 1);
    cell.column = std::clamp(cell.column, 0, ResultGridModel::kColumnCount - 1);
    MoveTo(cell, extend);
    if (extend) {
        AnnounceSelection();
    }
}

void ResultGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus()) {
        // QTableView's version sends the accessibility focus event and then does the common work
        // of QAbstractItemView; calling the latter directly skips just the event.
        QTableView::currentChanged(current, previous);
    } else {
        QAbstractItemView::currentChanged(current, previous);
    }
}

void ResultGrid::AnnounceSelection() {
    if (model_->rowCount() == 0) {
        return;
    }
    QStringList parts;
    for (int column = 0; column < ResultGridModel::kColumnCount; ++column) {
        // The fields come with their trailing blanks, which are dropped for speech.
        parts << model_->index(anchor_.row, column).data().toString().trimmed();
    }
    const int rows = SelectionBottom() - SelectionTop() + 1;
    parts << (rows == 1 ? QStringLiteral("1 ligne sélectionnée")
                        : QStringLiteral("%1 lignes sélectionnées").arg(rows));
    platform::Announce(this, parts.join(QStringLiteral(", ")));
}

}  // namespace ui
