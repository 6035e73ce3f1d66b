/*
 * Turns the columns Python passes in into a data::RawTable whose cells are read straight from
 * numpy's memory. ColumnOf tells a column's form by its Python type and tuple length, takes a
 * reference to each array it views, and returns spans over that array. The ColumnTable constructor
 * runs it on each column in order, then hands names and columns to data::TableOfColumns. Input
 * that fits no form, or that the library refuses, ends in a ValueError.
 */
#include "columns.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "data/column_table.h"

namespace py = pybind11;

namespace pyrules {

namespace {

// The flags an array must have to be viewed as it is: the Python side converts to them.
constexpr int kViewable = py::array::c_style;

data::InputColumn ColumnOf(const py::handle& column, size_t index,
                           std::vector<py::object>* buffers) {
  // The test converts nothing: a float32 array, say, does not match and ends at the throw below.
  if (py::isinstance<py::array_t<double, kViewable>>(column)) {
    auto values = py::reinterpret_borrow<py::array_t<double, kViewable>>(column);
    // The span points into numpy's memory, not into this vector, so the vector may grow, but the
    // reference must last as long as the table.
    buffers->push_back(values);
    return data::NumberCells{std::span<const double>(values.data(), values.size())};
  }
  if (py::isinstance<py::tuple>(column) && py::len(column) == 3) {
    auto triple = py::reinterpret_borrow<py::tuple>(column);
    if (py::isinstance<py::int_>(triple[0]) &&
        py::isinstance<py::array_t<int64_t, kViewable>>(triple[1]) &&
        py::isinstance<py::array_t<double, kViewable>>(triple[2])) {
      auto rows = py::reinterpret_borrow<py::array_t<int64_t, kViewable>>(triple[1]);
      auto values = py::reinterpret_borrow<py::array_t<double, kViewable>>(triple[2]);
      buffers->push_back(rows);
      buffers->push_back(values);
      // With row count 5, rows {1, 3} and values {2.0, 7.0}, the column reads 0, 2, 0, 7, 0.
      return data::SparseNumberCells{triple[0].cast<int64_t>(),
                                     std::span<const int64_t>(rows.data(), rows.size()),
                                     std::span<const double>(values.data(), values.size())};
    }
  }
  if (py::isinstance<py::tuple>(column) && py::len(column) == 2) {
    auto pair = py::reinterpret_borrow<py::tuple>(column);
    if (py::isinstance<py::array_t<double, kViewable>>(pair[0]) &&
        py::isinstance<py::str>(pair[1])) {
      const std::optional<data::NumberScale> scale = data::ScaleNamed(pair[1].cast<std::string>());
      if (!scale) throw py::value_error("column " + std::to_string(index) + ": unknown scale");
      auto values = py::reinterpret_borrow<py::array_t<double, kViewable>>(pair[0]);
      buffers->push_back(values);
      return data::NumberCells{std::span<const double>(values.data(), values.size()), *scale};
    }
    if (py::isinstance<py::array_t<int32_t, kViewable>>(pair[0])) {
      auto codes = py::reinterpret_borrow<py::array_t<int32_t, kViewable>>(pair[0]);
      buffers->push_back(codes);
      // The category texts are copied into strings of their own, so only the codes need a kept
      // reference.
      return data::CodedCells{std::span<const int32_t>(codes.data(), codes.size()),
                              pair[1].cast<std::vector<std::string>>()};
    }
  }
  throw py::value_error("column " + std::to_string(index) +
                        " is neither a float64 array, a pair of one and its scale (\"date\", "
                        "\"duration\"), a pair of int32 codes and categories, nor a triple of a "
                        "row count, int64 rows and float64 values");
}

}  // namespace

ColumnTable::ColumnTable(std::vector<std::string> names, const py::list& columns) {
  if (names.size() != columns.size()) throw py::value_error("one name per column is needed");
  std::vector<data::InputColumn> input;
  for (size_t c = 0; c < columns.size(); ++c) {
    // Filling the member, not a local, keeps the arrays referenced after the constructor returns.
    input.push_back(ColumnOf(columns[c], c, &buffers_));
  }
  absl::StatusOr<data::RawTable> made = data::TableOfColumns(std::move(names), std::move(input));
  if (!made.ok()) throw py::value_error(std::string(made.status().message()));
  table_ = std::move(made).value();
}

}  // namespace pyrules
