#include "column_summaries.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/binarize.h"
#include "data/column_summary.h"
#include "model/model_file.h"

namespace py = pybind11;

namespace pyrules {

namespace {

// The items of a one-dimensional array of numbers (any dtype numpy converts to T).
template <typename T>
std::vector<T> Items(const py::handle& values) {
  const auto array = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!array || array.ndim() != 1) throw py::value_error("a summary holds 1-d arrays");
  return std::vector<T>(array.data(), array.data() + array.size());
}

// One column's summary as Python hands it over: (name, scale, cells, rows, weights), where
// scale is None for a text column (cells a list of texts) or the scale of a number column
// ("number", "date", "duration"; cells a float64 array), rows the int64 row count of each
// cell, and weights None or the arrays (cell int64, label int32: the class's index, weight
// float32, rows int64) of its WeightTally entries. texts holds the cells the summary views.
data::ColumnSummary SummaryOf(const py::tuple& column, std::deque<std::string>* texts) {
  data::ColumnSummary s;
  s.name = column[0].cast<std::string>();
  if (!column[1].is_none()) {
    const std::string scale = column[1].cast<std::string>();
    s.number_scale = scale == "number" ? data::NumberScale::kNumber : data::ScaleNamed(scale);
    if (!s.number_scale) throw py::value_error("no number scale " + scale);
    s.values = Items<double>(column[2]);
  } else {
    for (const py::handle& cell : column[2].cast<py::list>()) {
      s.texts.push_back(texts->emplace_back(cell.cast<std::string>()));
    }
  }
  s.rows = Items<int64_t>(column[3]);
  const size_t num_cells = s.number_scale ? s.values.size() : s.texts.size();
  if (s.rows.size() != num_cells) throw py::value_error("a row count for every cell");
  if (!column[4].is_none()) {
    const py::tuple weights = column[4].cast<py::tuple>();
    const std::vector<int64_t> cells = Items<int64_t>(weights[0]);
    const std::vector<int32_t> labels = Items<int32_t>(weights[1]);
    const std::vector<float> weight = Items<float>(weights[2]);
    const std::vector<int64_t> rows = Items<int64_t>(weights[3]);
    if (labels.size() != cells.size() || weight.size() != cells.size() ||
        rows.size() != cells.size()) {
      throw py::value_error("weight entries of unequal lengths");
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i] < 0 || cells[i] >= static_cast<int64_t>(num_cells)) {
        throw py::value_error("a weight of a cell the summary lacks");
      }
      if (labels[i] < 0) throw py::value_error("a class index must not be negative");
      s.weights.push_back({cells[i], labels[i], weight[i], rows[i]});
    }
  }
  return s;
}

// The encoding's JSON text and the binarising's notes.
std::pair<std::string, std::vector<std::string>> EncodingOfSummaries(
    const std::string& label, std::optional<std::string> positive,
    std::optional<std::string> negative, const std::string& weight, int bins, bool negate,
    const std::string& cuts, std::vector<std::string> missing, std::vector<std::string> numeric,
    std::vector<std::string> categorical, std::vector<std::string> ignore,
    const py::list& columns) {
  data::ColumnChoices choices{std::move(missing), std::move(numeric), std::move(categorical),
                              std::move(ignore)};
  if (cuts == "label") {
    choices.cuts = data::CutMethod::kLabel;
  } else if (cuts == "ranked") {
    choices.cuts = data::CutMethod::kRanked;
  } else if (cuts != "quantile") {
    throw py::value_error("cuts must be quantile, label or ranked, not " + cuts);
  }
  std::deque<std::string> texts;
  std::vector<data::ColumnSummary> summaries;
  for (const py::handle& column : columns)
    summaries.push_back(SummaryOf(column.cast<py::tuple>(), &texts));
  data::Encoding encoding;
  encoding.label = label;
  encoding.rule.positive = std::move(positive);
  encoding.negative = std::move(negative);
  encoding.weight = weight;
  encoding.missing = choices.missing;
  std::vector<std::string> notes;
  absl::StatusOr<data::Encoding> learnt;
  {
    py::gil_scoped_release release;
    learnt =
        data::EncodingOfSummaries(std::move(encoding), summaries, bins, negate, choices, &notes);
  }
  if (!learnt.ok()) throw py::value_error(std::string(learnt.status().message()));
  absl::StatusOr<std::string> text = model::EncodingText(*learnt);
  if (!text.ok()) throw py::value_error(std::string(text.status().message()));
  return {std::move(text).value(), std::move(notes)};
}

}  // namespace

void RegisterSummaries(py::module_& m) {
  m.def("encoding_of_summaries", &EncodingOfSummaries, py::arg("label"), py::arg("positive"),
        py::arg("negative"), py::arg("weight"), py::arg("bins"), py::arg("negate"), py::arg("cuts"),
        py::arg("missing"), py::arg("numeric"), py::arg("categorical"), py::arg("ignore"),
        py::arg("columns"),
        "The encoding's JSON text learnt from the columns' summaries, and the notes.");
}

}  // namespace pyrules
