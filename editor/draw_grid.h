// A grid of cells that paints only the cells in view, for grids far too large for item
// views (the time line has 3601 columns). Columns and rows have default sizes with
// per-column and per-row overrides; fixed columns and rows stay in place while the rest
// scrolls. Cells may carry a text; an owner paints cells itself through DrawCell.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return col_count_; }
    int RowCount() const { return row_count_; }
    // At least one column and one row: the cell arithmetic assumes a non-empty grid.
    void SetColCount(int n);
    void SetRowCount(int n);
    int FixedCols() const { return fixed_cols_; }
    int FixedRows() const { return fixed_rows_; }
    void SetFixedCols(int n);
    void SetFixedRows(int n);

    int DefaultColWidth() const { return default_col_width_; }
    int DefaultRowHeight() const { return default_row_height_; }
    void SetDefaultColWidth(int w);   // also resets every column's own width
    void SetDefaultRowHeight(int h);  // also resets every row's own height
    int ColWidth(int col) const;
    int RowHeight(int row) const;
    void SetColWidth(int col, int w);
    void SetRowHeight(int row, int h);
    // The gap between cells, drawn as a line; 0 when the cell painter draws its own lines.
    int GridLineWidth() const { return grid_line_width_; }
    void SetGridLineWidth(int w);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // The first scrolling column and row in view.
    int LeftCol() const;
    int TopRow() const;

    // Scrolls as little as needed for the column and the row to be wholly in view (as far
    // as the view is large enough); a fixed or out-of-range column or row is left alone.
    void ScrollInView(int col, int row);

    // Cell rectangle in viewport coordinates; empty when the cell is out of view.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false outside every cell.
    bool MouseToCell(const QPoint& p, int& col, int& row) const;

    // Paints one cell; the default paints its text. Rect is in viewport coordinates.
    std::function<void(QPainter&, int col, int row, const QRect& rect)> DrawCell;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int grid_line_width_ = 1;

    void UpdateScrollBars();
    // Pixel start of each scrolling column or row, relative to the first scrolling one.
    int ColStart(int col) const;
    int RowStart(int row) const;
    int FixedWidth() const;
    int FixedHeight() const;

    int col_count_ = 5;
    int row_count_ = 5;
    int fixed_cols_ = 0;
    int fixed_rows_ = 0;
    int default_col_width_ = 64;
    int default_row_height_ = 24;
    std::vector<int> col_widths_;
    std::vector<int> row_heights_;
    QHash<quint64, QString> cells_;
};
