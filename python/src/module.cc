// The native part of the rulesets package: learning from columns (tuning::Learn, as the
// command line learns), the model file (model::ParseModel, ModelJson, RulesText, the rules'
// conditions and their export, as rulemodel show -o text and export write them) and applying
// a model to columns (model::FiringTable). Everything Python-facing beyond that (labels,
// estimator parameters, tables of rules) is in the package's Python code.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.h"
#include "base/output.h"
#include "base/parallel.h"
#include "column_summaries.h"
#include "columns.h"
#include "data/load_error.h"
#include "interruptible.h"
#include "lattice/edition.h"
#include "model/class_decision.h"
#include "model/class_scoring.h"
#include "model/explanation.h"
#include "model/conditions.h"
#include "model/export.h"
#include "model/model_file.h"
#include "model/ranking.h"
#include "model/rule_text.h"
#include "model/scoring.h"
#include "roaring_allocation.h"
#include "queued_log.h"
#include "settings_dict.h"
#include "shards.h"
#include "stage.h"
#include "tuning/learning.h"
#include "tuning/multiclass.h"
#include "tuning/recorded_options.h"

namespace py = pybind11;

namespace pyrules {

namespace {

// A learnt or loaded model, checked whole when made.
struct Model {
  model::SavedModel saved;
};

// Checked as rulemodel checks a file, its options included.
Model ParsedModel(const std::string& json) {
  absl::StatusOr<model::SavedModel> parsed = model::ParseModel(json);
  if (!parsed.ok()) throw py::value_error(std::string(parsed.status().message()));
  if (absl::Status read = tuning::ReadRecordedOptions(*parsed).status(); !read.ok()) {
    throw py::value_error(std::string(read.message()));
  }
  return Model{std::move(parsed).value()};
}

// The options the model records, as Python values: durations in seconds, lists as lists.
py::dict OptionsOf(const Model& m) {
  absl::StatusOr<std::vector<tuning::RecordedOption>> read = tuning::ReadRecordedOptions(m.saved);
  if (!read.ok()) throw py::value_error(std::string(read.status().message()));
  py::dict options;
  for (const tuning::RecordedOption& option : *read) {
    options[py::str(option.name)] = std::visit(
        [](const auto& v) -> py::object {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::chrono::nanoseconds>) {
            return py::float_(std::chrono::duration<double>(v).count());
          } else {
            return py::cast(v);
          }
        },
        option.value);
  }
  return options;
}

std::string JsonOf(const Model& m) {
  absl::StatusOr<std::string> json = model::ModelJson(m.saved);
  if (!json.ok()) throw py::value_error(std::string(json.status().message()));
  return std::move(json).value();
}

// Writes the model file as -save does: the path holds its old file or the whole new one.
void Save(const Model& m, const std::string& path) {
  const std::string json = JsonOf(m);
  absl::Status written;
  {
    py::gil_scoped_release release;
    written = base::WriteFile(path, json);
  }
  if (!written.ok()) {
    PyErr_SetString(PyExc_OSError, std::string(written.message()).c_str());
    throw py::error_already_set();
  }
}

// The columns as the library reads them.
ColumnTable ReadColumns(std::vector<std::string> names, const py::list& columns) {
  return InStage(kReadingColumns, [&] { return ColumnTable(std::move(names), columns); });
}

// Which rules fire on the rows of the columns, made with the GIL released, and the notes on
// cells that could not be read as the model reads them.
model::FiringTable FiringOn(const Model& m, const ColumnTable& columns,
                            std::vector<std::string>* notes) {
  const std::vector<model::RuleItems> items = m.saved.RuleItemsList();
  absl::StatusOr<model::FiringTable> made = InStage(kApplying, [&] {
    py::gil_scoped_release release;
    absl::StatusOr<model::FiringTable> firing =
        model::FiringTable::Make(m.saved.encoding, items, columns.table());
    if (firing.ok()) *notes = model::NonNumberNotes(m.saved.encoding, items, columns.table());
    return firing;
  });
  if (!made.ok()) throw py::value_error(std::string(made.status().message()));
  return std::move(made).value();
}

// The rules that fire on each row as CSR arrays: row r's rules are rules[offsets[r] ..
// offsets[r+1]); then the notes of FiringOn.
py::tuple Firing(const Model& m, std::vector<std::string> names, const py::list& columns) {
  std::vector<std::string> notes;
  const model::FiringTable firing = FiringOn(m, ReadColumns(std::move(names), columns), &notes);
  std::vector<int64_t> offsets = {0};
  std::vector<int32_t> rules;
  for (int64_t row = 0; row < firing.num_rows(); ++row) {
    for (int rule : firing.Firing(row)) rules.push_back(rule);
    offsets.push_back(static_cast<int64_t>(rules.size()));
  }
  return py::make_tuple(py::array_t<int64_t>(offsets.size(), offsets.data()),
                        py::array_t<int32_t>(rules.size(), rules.data()), notes);
}

// Whether a rule fires on each row, and the notes of FiringOn.
py::tuple Predictions(const Model& m, std::vector<std::string> names, const py::list& columns) {
  std::vector<std::string> notes;
  const model::FiringTable firing = FiringOn(m, ReadColumns(std::move(names), columns), &notes);
  py::array_t<bool> out(firing.num_rows());
  bool* cells = out.mutable_data();
  for (int64_t row = 0; row < firing.num_rows(); ++row) cells[row] = firing.AnyFires(row);
  return py::make_tuple(out, notes);
}

// The decision on every row of a model of several classes (model::DecideRow, the closest
// rules' included): the position of the class in the model's list, the deciding rule (-1:
// none fires) and the probability of every class, in list order
// (model::RankedClassProbabilities).
py::tuple ClassDecisions(const Model& m, std::vector<std::string> names, const py::list& columns) {
  if (!m.saved.classes) throw py::value_error("the model separates two classes");
  const ColumnTable table = ReadColumns(std::move(names), columns);
  const std::vector<model::RuleItems> items = m.saved.RuleItemsList();
  absl::StatusOr<model::FiringTable> made = InStage(kApplying, [&] {
    py::gil_scoped_release release;
    return model::FiringTable::Make(m.saved.encoding, items, table.table());
  });
  if (!made.ok()) throw py::value_error(std::string(made.status().message()));
  const model::FiringTable& firing = *made;
  const py::ssize_t n = static_cast<py::ssize_t>(firing.num_rows());
  const py::ssize_t k = static_cast<py::ssize_t>(m.saved.classes->list.size());
  py::array_t<int32_t> chosen(n);
  py::array_t<int32_t> rule(n);
  py::array_t<double> probability({n, k});
  int32_t* chosen_cells = chosen.mutable_data();
  int32_t* rule_cells = rule.mutable_data();
  double* shares = probability.mutable_data();
  {
    py::gil_scoped_release release;
    for (py::ssize_t r = 0; r < n; ++r) {
      const model::ClassDecision d = model::DecideRow(firing, m.saved, r);
      chosen_cells[r] = d.chosen;
      rule_cells[r] = d.rule;
      const std::vector<double> p = model::RankedClassProbabilities(firing, m.saved, r, d);
      std::copy(p.begin(), p.end(), shares + r * k);
    }
  }
  return py::make_tuple(chosen, rule, probability);
}

// What Explanations returns, from the explanations.
py::tuple ExplanationArrays(const std::vector<model::Explanation>& explanations,
                            std::vector<std::string> words, const std::vector<std::string>& notes) {
  const size_t n = explanations.size();
  std::vector<int64_t> offsets = {0};
  std::vector<int32_t> rules;
  py::array_t<int32_t> closest(n), failed(n);
  int32_t* closest_cells = closest.mutable_data();
  int32_t* failed_cells = failed.mutable_data();
  for (size_t row = 0; row < n; ++row) {
    const model::Explanation& e = explanations[row];
    rules.insert(rules.end(), e.firing.begin(), e.firing.end());
    offsets.push_back(static_cast<int64_t>(rules.size()));
    closest_cells[row] = e.closest;
    failed_cells[row] = static_cast<int32_t>(e.failed.size());
  }
  return py::make_tuple(py::array_t<int64_t>(offsets.size(), offsets.data()),
                        py::array_t<int32_t>(rules.size(), rules.data()), closest, failed,
                        py::cast(words), notes);
}

// Each row's explanation (model::Explain): the rules that fire as CSR arrays like Firing's,
// the closest rule of a row none fires on (-1 elsewhere), the number of its conditions the
// row fails (0 elsewhere), the texts (with texts, else an empty list), then the notes of
// FiringOn.
py::tuple Explanations(const Model& m, std::vector<std::string> names, const py::list& columns,
                       bool texts) {
  std::vector<std::string> notes;
  const model::FiringTable firing = FiringOn(m, ReadColumns(std::move(names), columns), &notes);
  std::vector<model::Explanation> explanations;
  std::vector<std::string> words;
  {
    py::gil_scoped_release release;
    explanations = model::ExplainRows(firing, m.saved.rules, base::LogicalCpus());
    if (texts) {
      for (const model::Explanation& e : explanations) {
        words.push_back(model::ExplanationText(e, m.saved.rules, m.saved.encoding));
      }
    }
  }
  return ExplanationArrays(explanations, std::move(words), notes);
}

// Each row's explanation by a model of several classes (model::ExplainClasses): the rules
// that fire as CSR arrays like Firing's, the closest rule (where none fires, of any class;
// elsewhere of a class other than the one decided; -1 when none), the number of its
// conditions the row fails, the texts (with texts, else an empty list), then the notes of
// FiringOn; with the decisions: the position of each row's class in the model's list and
// its deciding rule (-1: none fires).
py::tuple ClassExplanations(const Model& m, std::vector<std::string> names, const py::list& columns,
                            bool texts) {
  if (!m.saved.classes) throw py::value_error("the model separates two classes");
  std::vector<std::string> notes;
  const model::FiringTable firing = FiringOn(m, ReadColumns(std::move(names), columns), &notes);
  std::vector<model::ClassExplanation> explanations;
  std::vector<std::string> words;
  {
    py::gil_scoped_release release;
    explanations = model::ExplainClassRows(firing, m.saved, base::LogicalCpus());
    if (texts) {
      for (const model::ClassExplanation& e : explanations) {
        words.push_back(model::ClassExplanationText(e, m.saved));
      }
    }
  }
  std::vector<model::Explanation> plain;
  py::array_t<int32_t> chosen(explanations.size()), rule(explanations.size());
  for (size_t row = 0; row < explanations.size(); ++row) {
    chosen.mutable_at(row) = explanations[row].decision.chosen;
    rule.mutable_at(row) = explanations[row].decision.rule;
    plain.push_back(std::move(explanations[row].explanation));
  }
  return py::make_tuple(ExplanationArrays(plain, std::move(words), notes), chosen, rule);
}

// The positive probability of every row (model::PositiveProbability), and the notes of
// FiringOn.
py::tuple Probabilities(const Model& m, std::vector<std::string> names, const py::list& columns) {
  std::vector<std::string> notes;
  const model::FiringTable firing = FiringOn(m, ReadColumns(std::move(names), columns), &notes);
  py::array_t<double> out(firing.num_rows());
  double* cells = out.mutable_data();
  {
    py::gil_scoped_release release;
    const std::vector<model::Explanation> explanations =
        model::ExplainRows(firing, m.saved.rules, base::LogicalCpus());
    for (size_t row = 0; row < explanations.size(); ++row) {
      cells[row] = model::PositiveProbability(explanations[row], m.saved);
    }
  }
  return py::make_tuple(out, notes);
}

// The value of a condition as Python reads it: 1 or 0 for a 0/1 test, the cut, the value.
py::object ConditionValue(const model::Condition& c) {
  switch (c.test) {
    case data::FeatureTest::kOne:
      return py::int_(1);
    case data::FeatureTest::kZero:
      return py::int_(0);
    case data::FeatureTest::kAtMost:
    case data::FeatureTest::kAbove:
      return py::float_(c.cut);
    case data::FeatureTest::kEquals:
    case data::FeatureTest::kNotEquals:
      return py::str(c.value);
  }
  return py::none();
}

// Every rule's conditions as (column, operator, value) tuples, and its text for people.
py::list Conditions(const Model& m) {
  py::list rules;
  for (const model::SavedRule& rule : m.saved.rules) {
    const std::vector<model::Condition> conditions =
        model::RuleConditions(m.saved.encoding, rule.items);
    py::list tuples;
    for (const model::Condition& c : conditions) {
      tuples.append(
          py::make_tuple(c.column, std::string(model::OperatorText(c.test)), ConditionValue(c)));
    }
    rules.append(py::make_tuple(tuples, model::ConditionsText(conditions)));
  }
  return rules;
}

// The model exported with its labels, each given as (text, whether a number): the positive
// and the negative one of a binary model, a model of several classes' in its list order.
// pandas_class names the class of the pandas expression (empty: the positive one).
std::string Export(const Model& m, const std::string& format, const std::string& table,
                   const std::string& dialect, const std::string& function,
                   const std::vector<std::pair<std::string, bool>>& labels,
                   const std::string& pandas_class) {
  absl::StatusOr<model::ExportFormat> parsed = model::ParseExportFormat(format);
  if (!parsed.ok()) throw py::value_error(std::string(parsed.status().message()));
  std::vector<model::PredictedLabel> predicted;
  for (const auto& [text, is_number] : labels) predicted.push_back({text, is_number});
  const size_t expected = m.saved.classes ? m.saved.classes->list.size() : 2;
  if (predicted.size() != expected) {
    throw py::value_error("the model has " + std::to_string(expected) + " labels");
  }
  const model::Decision decision = m.saved.classes
                                       ? model::ClassesDecision(m.saved, predicted)
                                       : model::BinaryDecision(m.saved, predicted[0], predicted[1]);
  absl::StatusOr<std::string> text = model::ExportText(
      decision, *parsed,
      {.table = table, .dialect = dialect, .function = function, .pandas_class = pandas_class});
  if (!text.ok()) throw py::value_error(std::string(text.status().message()));
  return std::move(text).value();
}

// What a learning gives back: the model, or the error that stopped it.
struct Learnt {
  std::optional<model::SavedModel> model;
  std::vector<std::string> notes;
  std::string error;
  bool invalid = false;  // the error is the user's (the table or the settings)
};

template <lattice::Edition E>
Learnt LearnFrom(const tuning::Settings& settings, const data::RawTable& raw) {
  // A Ctrl-C stops the binarising of a large frame too; the interrupt is then raised.
  tuning::ClassTable classes;
  absl::StatusOr<data::BinarizedTable> binarized = InStage(kBinarising, [&] {
    return tuning::BinarizeForClasses(settings, raw, &classes, settings.interrupt);
  });
  if (!binarized.ok()) {
    std::string error(binarized.status().message());
    if (const std::string hint = data::HintOf(binarized.status()); !hint.empty()) {
      error += " " + hint;
    }
    return {std::nullopt, {}, std::move(error), true};
  }
  data::BinarizedTable& table = binarized.value();
  std::vector<std::string> notes = std::move(table.notes);
  absl::StatusOr<model::SavedModel> learnt = InStage(kLearning, [&] {
    const tuning::WarningSink warn = [&](std::string warning) {
      notes.push_back(std::move(warning));
    };
    return classes.empty() ? tuning::Learn<E>(settings, table, &raw, warn)
                           : tuning::LearnClasses<E>(settings, table, classes, warn);
  });
  if (!learnt.ok()) {
    return {std::nullopt, std::move(notes), std::string(learnt.status().message()),
            learnt.status().code() == absl::StatusCode::kInvalidArgument};
  }
  return {*std::move(learnt), std::move(notes), "", false};
}

// Learns with the edition E from the columns; returns the model and the notes on how the
// columns were read and how the learning went (the warnings the programs log).
template <lattice::Edition E>
py::tuple Fit(const py::dict& given, std::vector<std::string> names, const py::list& columns,
              int verbosity, uint64_t seed) {
  tuning::Settings settings = SettingsOf<E>(given);
  settings.verbosity = verbosity;
  settings.values = OptionValues<E>(settings, GivenOptions<E>(given));
  for (const auto& complaint :
       {tuning::RangeComplaint<E>(settings), tuning::CombinationComplaint<E>(settings)}) {
    if (complaint) throw py::value_error(*complaint);
  }
  const ColumnTable table = ReadColumns(std::move(names), columns);
  settings.seed = seed;
  // The fit's own log: other fits in the process log as their own verbosity says.
  QueuedLog log;
  Learnt learnt = RunInterruptibly(
      [&](const std::atomic<bool>& stop) {
        base::LogScope scope(verbosity, &log);
        settings.interrupt = &stop;
        return LearnFrom<E>(settings, table.table());
      },
      [&] { log.Emit(); });
  if (!learnt.model) {
    if (learnt.invalid) throw py::value_error(learnt.error);
    throw std::runtime_error(learnt.error);
  }
  return py::make_tuple(Model{*std::move(learnt.model)}, learnt.notes);
}

// The option table of the program named program.
py::list OptionTableNamed(const std::string& program) {
#define TABLE_OF(E) \
  if (program == tuning::kProgram<E>) return OptionTableOf<E>();
  LATTICE_FOR_EACH_EDITION(TABLE_OF)
#undef TABLE_OF
  throw py::value_error("no program " + program + ".");
}

}  // namespace

}  // namespace pyrules

PYBIND11_MODULE(_core, m) {
  using namespace pyrules;
  GuardRoaringAllocations();
  m.doc() = "The C++ rule learners behind rulesets (use the estimators, not this module).";
  py::class_<Model>(m, "Model")
      .def_static("from_json", &ParsedModel, "The model of a model file's text.")
      .def("json", &JsonOf, "The model file's text, as -save writes it.")
      .def(
          "text", [](const Model& self) { return model::RulesText(self.saved); },
          "The rules as the programs print them.")
      .def_property_readonly("program", [](const Model& self) { return self.saved.program; })
      .def("options", &OptionsOf, "The options recorded, read as the programs read them.")
      .def("save", &Save, py::arg("path"), "Writes the model file as -save does.")
      .def(
          "readable_text", [](const Model& self) { return model::ReadableRulesText(self.saved); },
          "The rules with their conditions, coverage and precision, as rulemodel show -o text.")
      .def("conditions", &Conditions,
           "Each rule's conditions as (column, operator, value) tuples, and its text.")
      .def("export", &Export, py::arg("format"), py::arg("table"), py::arg("dialect"),
           py::arg("function"), py::arg("labels"), py::arg("pandas_class"),
           "The model as SQL, a pandas expression, a Python function or JSON.")
      .def("firing", &Firing, py::arg("names"), py::arg("columns"))
      .def("predictions", &Predictions, py::arg("names"), py::arg("columns"))
      .def("probabilities", &Probabilities, py::arg("names"), py::arg("columns"))
      .def("explanations", &Explanations, py::arg("names"), py::arg("columns"), py::arg("texts"))
      .def("class_decisions", &ClassDecisions, py::arg("names"), py::arg("columns"))
      .def("class_explanations", &ClassExplanations, py::arg("names"), py::arg("columns"),
           py::arg("texts"));
  // fit_<objective> (fit_coverage, fit_f1, fit_balanced, ...) for every objective of the
  // list, and the program each is learnt by.
  py::dict programs;
#define BIND_OBJECTIVE(E)                                                                         \
  m.def((std::string("fit_") + E::kName).c_str(), &Fit<E>, py::arg("settings"), py::arg("names"), \
        py::arg("columns"), py::arg("verbosity"), py::arg("seed"));                               \
  programs[E::kName] = E::kProgram;
  LATTICE_FOR_EACH_EDITION(BIND_OBJECTIVE)
#undef BIND_OBJECTIVE
  m.attr("programs") = programs;
  m.def("option_table", &OptionTableNamed, py::arg("program"),
        "The options of the program (tarvel, vemmet, ...), one dict each, in its -h order.");
  m.def("logical_cpus", &base::LogicalCpus);
  BindShards(m);
  RegisterSummaries(m);
}
