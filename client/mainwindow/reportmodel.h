// The rows of a read-only report list: fixed column titles and text cells, replaced as a
// whole, so a list of thousands of rows is rebuilt with one reset instead of item by item.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace vx::client {

class ReportModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ReportModel(QStringList columns, QObject* parent = nullptr);

  void SetRows(std::vector<QStringList> rows);
  const QString& Cell(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList columns_;
  std::vector<QStringList> rows_;
};

}  // namespace vx::client
