// What a reader of a list model's rows reads as it is told of each step: the rows about to go, the rows
// that came, the rows that changed, the number of rows after a reset. A model that changes its rows
// outside begin and end is caught reading the wrong ones.
#pragma once

#include <QAbstractItemModel>
#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace koravo::test {

struct RowStepReader {
  // `row` gives a row's text as the test reads it; rows of one step are joined by `separator`.
  RowStepReader(QAbstractItemModel& model, std::function<std::string(int row)> row, std::string separator)
      : row_(std::move(row)), separator_(std::move(separator)) {
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [this](const QModelIndex&, int first, int last) { told.push_back("remove " + rows(first, last)); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int last) { told.push_back("insert " + rows(first, last)); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
      told.push_back("change " + rows(from.row(), to.row()));
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset,
                     [this, &model] { told.push_back("reset " + std::to_string(model.rowCount())); });
  }

  std::string rows(int first, int last) const {
    std::string text;
    for (int row = first; row <= last; ++row) text += (row == first ? "" : separator_) + row_(row);
    return text;
  }

  std::vector<std::string> told;

 private:
  std::function<std::string(int)> row_;
  std::string separator_;
};

}  // namespace koravo::test
