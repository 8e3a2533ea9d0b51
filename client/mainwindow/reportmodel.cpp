/*
 * Serves a read-only table view from a fixed list of column titles and a vector of text rows.
 * SetRows swaps in all rows between beginResetModel and endResetModel, so attached views re-read
 * everything at once. Cell is the one bounds-checked accessor that data goes through. Rows and
 * columns exist only at the top level.
 */
#include "client/mainwindow/reportmodel.h"

namespace vx::client {

ReportModel::ReportModel(QStringList columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void ReportModel::SetRows(std::vector<QStringList> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

const QString& ReportModel::Cell(int row, int column) const {
  // Out-of-range cells get a reference to this, so it must outlive every call; a function-local
  // static does.
  static const QString empty;
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return empty;
  const QStringList& r = rows_[static_cast<size_t>(row)];
  // A row shorter than the column list shows empty text in its missing cells, e.g. a two-item row
  // in a three-column model leaves column 2 blank.
  return column >= 0 && column < r.size() ? r[column] : empty;
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  // The tooltip role returns the same text, so a cell cut off by its column width can still be
  // read in full.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return Cell(index.row(), index.column());
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section >= 0 && section < columns_.size() ? QVariant(columns_[section]) : QVariant();
}

}  // namespace vx::client
