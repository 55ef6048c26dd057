/*
 * Keeps column widths and row heights in two vectors and cell texts in a hash keyed by packed
 * column and row, and turns them into pixel positions by summing sizes plus one grid line per
 * cell. Fixed columns and rows are laid out from the viewport's top-left corner. Scrolling ones
 * start after FixedWidth and FixedHeight and are shifted by the scroll bar values, which count
 * pixels of the scrolling part only. Every setter that changes a count or a size recomputes the
 * scroll ranges through UpdateScrollBars and repaints. paintEvent walks only the columns and rows
 * that reach into the viewport.
 */
#include "editor/draw_grid.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
// Packs the column into the high 32 bits and the row into the low 32, so each pair gets its own
// key; e.g. column 2, row 5 gives 0x0000000200000005. Going through quint32 keeps a negative row
// from spreading sign bits into the column half.
quint64 CellKey(int col, int row) { return (quint64(quint32(col)) << 32) | quint32(row); }
}  // namespace

// Sizes both vectors to the default 5 by 5 at the default sizes before the first scroll range is
// computed, since ColStart and RowStart index them.
TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    col_widths_.assign(std::size_t(col_count_), default_col_width_);
    row_heights_.assign(std::size_t(row_count_), default_row_height_);
    UpdateScrollBars();
}

// Clamps to at least one column. resize keeps existing widths and gives new columns the default
// width. Fixed columns are capped at n - 1 so at least one column scrolls. Texts of cells beyond
// the new count stay in cells_ and show again if the count grows back.
void TDrawGrid::SetColCount(int n) {
    n = std::max(1, n);
    col_count_ = n;
    col_widths_.resize(std::size_t(n), default_col_width_);
    fixed_cols_ = std::min(fixed_cols_, n - 1);
    UpdateScrollBars();
    viewport()->update();
}

// Same steps as SetColCount, for rows.
void TDrawGrid::SetRowCount(int n) {
    n = std::max(1, n);
    row_count_ = n;
    row_heights_.resize(std::size_t(n), default_row_height_);
    fixed_rows_ = std::min(fixed_rows_, n - 1);
    UpdateScrollBars();
    viewport()->update();
}

// Clamped to 0 .. col_count_ - 1, so one column always scrolls; with a single column none can be
// fixed.
void TDrawGrid::SetFixedCols(int n) {
    fixed_cols_ = std::clamp(n, 0, col_count_ - 1);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetFixedRows(int n) {
    fixed_rows_ = std::clamp(n, 0, row_count_ - 1);
    UpdateScrollBars();
    viewport()->update();
}

// Reassigns every column to the new default, dropping widths set through SetColWidth; a negative
// default becomes 0.
void TDrawGrid::SetDefaultColWidth(int w) {
    default_col_width_ = std::max(0, w);
    col_widths_.assign(std::size_t(col_count_), default_col_width_);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int h) {
    default_row_height_ = std::max(0, h);
    row_heights_.assign(std::size_t(row_count_), default_row_height_);
    UpdateScrollBars();
    viewport()->update();
}

// Out-of-range columns answer 0 instead of indexing the vector.
int TDrawGrid::ColWidth(int col) const {
    return col >= 0 && col < col_count_ ? col_widths_[std::size_t(col)] : 0;
}

int TDrawGrid::RowHeight(int row) const {
    return row >= 0 && row < row_count_ ? row_heights_[std::size_t(row)] : 0;
}

// Out-of-range columns are ignored; a negative width is stored as 0.
void TDrawGrid::SetColWidth(int col, int w) {
    if (col < 0 || col >= col_count_)
        return;
    col_widths_[std::size_t(col)] = std::max(0, w);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetRowHeight(int row, int h) {
    if (row < 0 || row >= row_count_)
        return;
    row_heights_[std::size_t(row)] = std::max(0, h);
    UpdateScrollBars();
    viewport()->update();
}

// An unset cell answers an empty string; negative coordinates simply miss the hash.
QString TDrawGrid::Cell(int col, int row) const { return cells_.value(CellKey(col, row)); }

// An empty text removes the entry, so the hash holds only cells with text. Only the cell's visible
// rectangle is repainted, and a cell out of view repaints nothing.
void TDrawGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0)
        return;
    const quint64 key = CellKey(col, row);
    if (text.isEmpty())
        cells_.remove(key);
    else
        cells_.insert(key, text);
    const QRect r = CellRect(col, row);
    if (!r.isEmpty())
        viewport()->update(r);
}

// Width of all fixed columns, each followed by its grid line; e.g. two fixed columns of 64 with
// line width 1 give 130.
int TDrawGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < fixed_cols_; ++c)
        w += col_widths_[std::size_t(c)] + grid_line_width_;
    return w;
}

int TDrawGrid::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < fixed_rows_; ++r)
        h += row_heights_[std::size_t(r)] + grid_line_width_;
    return h;
}

// Sums from the first scrolling column, so it answers 0 for that column and for any fixed one;
// ColStart(col_count_) is the whole scrolling width. col must not exceed col_count_, since widths
// up to col - 1 are read.
int TDrawGrid::ColStart(int col) const {
    int x = 0;
    for (int c = fixed_cols_; c < col; ++c)
        x += col_widths_[std::size_t(c)] + grid_line_width_;
    return x;
}

int TDrawGrid::RowStart(int row) const {
    int y = 0;
    for (int r = fixed_rows_; r < row; ++r)
        y += row_heights_[std::size_t(r)] + grid_line_width_;
    return y;
}

void TDrawGrid::UpdateScrollBars() {
    const int content_w = ColStart(col_count_);
    const int content_h = RowStart(row_count_);
    const int view_w = std::max(0, viewport()->width() - FixedWidth());
    const int view_h = std::max(0, viewport()->height() - FixedHeight());
    horizontalScrollBar()->setRange(0, std::max(0, content_w - view_w));
    horizontalScrollBar()->setPageStep(std::max(1, view_w));
    horizontalScrollBar()->setSingleStep(std::max(1, default_col_width_ + grid_line_width_));
    verticalScrollBar()->setRange(0, std::max(0, content_h - view_h));
    verticalScrollBar()->setPageStep(std::max(1, view_h));
    verticalScrollBar()->setSingleStep(std::max(1, default_row_height_ + grid_line_width_));
}

// Walks the scrolling columns until one's right edge, line included, passes the scroll value. E.g.
// scroll 100 with a 65-pixel pitch: 65 is not past 100 but 130 is, so the second scrolling column.
// A scroll value beyond every column answers the last column.
int TDrawGrid::LeftCol() const {
    const int sx = horizontalScrollBar()->value();
    int x = 0;
    for (int c = fixed_cols_; c < col_count_; ++c) {
        x += col_widths_[std::size_t(c)] + grid_line_width_;
        if (x > sx)
            return c;
    }
    return col_count_ - 1;
}

int TDrawGrid::TopRow() const {
    const int sy = verticalScrollBar()->value();
    int y = 0;
    for (int r = fixed_rows_; r < row_count_; ++r) {
        y += row_heights_[std::size_t(r)] + grid_line_width_;
        if (y > sy)
            return r;
    }
    return row_count_ - 1;
}

// Each axis is handled on its own: the horizontal bar only for a scrolling column, the vertical
// one only for a scrolling row.
void TDrawGrid::ScrollInView(int col, int row) {
    // One axis: the scroll value that brings [start, start + size) into a view of length view.
    auto bring = [](QScrollBar* bar, int start, int size, int view) {
        int value = bar->value();
        if (start + size > value + view)
            value = start + size - view;
        // Checked after the end test, so a cell larger than the view ends up with its start at the
        // view's edge.
        if (start < value)
            value = start;
        bar->setValue(value);
    };
    if (col >= fixed_cols_ && col < col_count_)
        bring(horizontalScrollBar(), ColStart(col), col_widths_[std::size_t(col)],
              std::max(0, viewport()->width() - FixedWidth()));
    if (row >= fixed_rows_ && row < row_count_)
        bring(verticalScrollBar(), RowStart(row), row_heights_[std::size_t(row)],
              std::max(0, viewport()->height() - FixedHeight()));
}

// Fixed cells sum sizes from 0; scrolling ones start after the fixed area and are shifted back by
// the scroll value. The result is clipped only to the viewport, not to the fixed area, and a cell
// wholly out of view gives an empty rectangle.
QRect TDrawGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_)
        return QRect();
    int x, y;
    if (col < fixed_cols_) {
        x = 0;
        for (int c = 0; c < col; ++c)
            x += col_widths_[std::size_t(c)] + grid_line_width_;
    } else {
        x = FixedWidth() + ColStart(col) - horizontalScrollBar()->value();
    }
    if (row < fixed_rows_) {
        y = 0;
        for (int r = 0; r < row; ++r)
            y += row_heights_[std::size_t(r)] + grid_line_width_;
    } else {
        y = FixedHeight() + RowStart(row) - verticalScrollBar()->value();
    }
    const QRect rect(x, y, col_widths_[std::size_t(col)], row_heights_[std::size_t(row)]);
    return rect.intersected(viewport()->rect());
}

// Both outputs start at -1, so a miss on either axis leaves -1 there. Grid lines belong to no
// cell: a point on one misses.
bool TDrawGrid::MouseToCell(const QPoint& p, int& col, int& row) const {
    col = row = -1;
    // Columns: fixed ones first, then the scrolling ones from the left edge of the view.
    int x = 0;
    for (int c = 0; c < fixed_cols_ && col < 0; ++c) {
        const int w = col_widths_[std::size_t(c)];
        if (p.x() >= x && p.x() < x + w)
            col = c;
        x += w + grid_line_width_;
    }
    if (col < 0 && p.x() >= FixedWidth()) {
        // Moves the point into scrolling-content coordinates; e.g. fixed width 65, scroll 100 and
        // x 80 give 115, inside the second 64-wide column (65 to 128).
        const int target = p.x() - FixedWidth() + horizontalScrollBar()->value();
        int cx = 0;
        for (int c = fixed_cols_; c < col_count_; ++c) {
            const int w = col_widths_[std::size_t(c)];
            if (target >= cx && target < cx + w) {
                col = c;
                break;
            }
            cx += w + grid_line_width_;
            // Columns are in order, so once the running start passes the target, the target lay on
            // a grid line and no later column can hold it.
            if (cx > target)
                break;
        }
    }
    int y = 0;
    for (int r = 0; r < fixed_rows_ && row < 0; ++r) {
        const int h = row_heights_[std::size_t(r)];
        if (p.y() >= y && p.y() < y + h)
            row = r;
        y += h + grid_line_width_;
    }
    if (row < 0 && p.y() >= FixedHeight()) {
        const int target = p.y() - FixedHeight() + verticalScrollBar()->value();
        int cy = 0;
        for (int r = fixed_rows_; r < row_count_; ++r) {
            const int h = row_heights_[std::size_t(r)];
            if (target >= cy && target < cy + h) {
                row = r;
                break;
            }
            cy += h + grid_line_width_;
            if (cy > target)
                break;
        }
    }
    return col >= 0 && row >= 0;
}

// Fills the damaged area with the base colour, lists the visible columns and rows with their
// viewport positions, then paints each cell whose rectangle, lines included, touches the damaged
// area.
void TDrawGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    const int fw = FixedWidth();
    const int fh = FixedHeight();
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    const int vw = viewport()->width();
    const int vh = viewport()->height();

    // Visible columns and rows with their viewport positions.
    std::vector<std::pair<int, int>> cols, rows;
    {
        int x = 0;
        for (int c = 0; c < fixed_cols_ && x < vw; ++c) {
            cols.emplace_back(c, x);
            x += col_widths_[std::size_t(c)] + grid_line_width_;
        }
        // Scrolling columns start at fw minus the scroll value. Those ending at or before the
        // fixed edge are skipped, and the walk stops at the first column starting past the
        // viewport's width.
        x = fw - sx;
        for (int c = fixed_cols_; c < col_count_ && x < vw; ++c) {
            const int w = col_widths_[std::size_t(c)];
            if (x + w + grid_line_width_ > fw)
                cols.emplace_back(c, x);
            x += w + grid_line_width_;
        }
    }
    {
        int y = 0;
        for (int r = 0; r < fixed_rows_ && y < vh; ++r) {
            rows.emplace_back(r, y);
            y += row_heights_[std::size_t(r)] + grid_line_width_;
        }
        y = fh - sy;
        for (int r = fixed_rows_; r < row_count_ && y < vh; ++r) {
            const int h = row_heights_[std::size_t(r)];
            if (y + h + grid_line_width_ > fh)
                rows.emplace_back(r, y);
            y += h + grid_line_width_;
        }
    }

    const QColor line = palette().mid().color();
    for (const auto& [r, y] : rows) {
        for (const auto& [c, x] : cols) {
            const QRect cell(x, y, col_widths_[std::size_t(c)], row_heights_[std::size_t(r)]);
            // Widened by the right and bottom lines so that a damaged area covering only a line
            // still repaints its cell.
            if (!cell.adjusted(0, 0, grid_line_width_, grid_line_width_).intersects(area))
                continue;
            // Scrolling cells never paint over the fixed ones.
            painter.save();
            // The clip keeps scrolling columns right of fw and scrolling rows below fh. Fixed
            // cells get the button colour as a header background.
            QRect clip = viewport()->rect();
            if (c >= fixed_cols_)
                clip.setLeft(fw);
            if (r >= fixed_rows_)
                clip.setTop(fh);
            painter.setClipRect(clip);
            if (c < fixed_cols_ || r < fixed_rows_)
                painter.fillRect(cell, palette().button());
            // A DrawCell handler replaces the text painting entirely; it runs after the clip and
            // the header fill are set.
            if (DrawCell) {
                DrawCell(painter, c, r, cell);
            } else {
                const QString text = cells_.value(CellKey(c, r));
                if (!text.isEmpty()) {
                    painter.setPen(palette().text().color());
                    painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                     text);
                }
            }
            // Each cell draws its right and bottom lines just outside its rectangle, so
            // neighbouring cells' lines meet without drawing twice.
            if (grid_line_width_ > 0) {
                painter.setPen(line);
                painter.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
                painter.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            }
            painter.restore();
        }
    }
}

// Every position shifts with the line width, hence the new scroll ranges; a negative width becomes
// 0.
void TDrawGrid::SetGridLineWidth(int w) {
    grid_line_width_ = std::max(0, w);
    UpdateScrollBars();
    viewport()->update();
}

// The view's size changes how much content is left to scroll.
void TDrawGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// All positions are derived from the scroll values at paint time, so scrolling repaints the whole
// viewport instead of moving pixels.
void TDrawGrid::scrollContentsBy(int, int) { viewport()->update(); }
