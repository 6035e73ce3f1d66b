#include "cli/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/output.h"
#include "base/text.h"
#include "model/class_scoring.h"
#include "model/scoring.h"
#include "tuning/learning.h"

namespace cli {

namespace {

// The report of -test for a model of several classes: the training rows, then the test rows.
absl::StatusOr<std::string> ClassTestReport(const model::SavedModel& saved,
                                            const data::RawTable& test) {
  int64_t unlabelled = 0;
  absl::StatusOr<model::ClassMatrix> matrix = model::ClassMatrixOnTable(saved, test, &unlabelled);
  if (!matrix.ok()) {
    return absl::InvalidArgumentError("test data: " + std::string(matrix.status().message()));
  }
  if (unlabelled > 0) {
    base::Logf(base::LogLevel::kWarning,
               "Test data: ignored {} rows whose label is missing or none of the classes.\n",
               unlabelled);
  }
  return model::ClassReportText(saved, "training", model::TrainingMatrix(saved)) + "\n" +
         model::ClassReportText(saved, "test", *matrix);
}

// The report of -test: the value maximised, then the training rows and the test rows side by
// side.
absl::StatusOr<std::string> TestReport(const model::SavedModel& saved, const data::RawTable& test) {
  if (saved.classes) return ClassTestReport(saved, test);
  const std::vector<model::RuleItems> items = saved.RuleItemsList();
  // Only now are the columns the rules read known; the test file was checked for its label
  // before the learning.
  int64_t unlabelled = 0;
  absl::StatusOr<model::Confusion> confusion =
      model::ConfusionOnTable(saved.encoding, items, test, &unlabelled);
  if (!confusion.ok()) {
    return absl::InvalidArgumentError("test data: " + std::string(confusion.status().message()));
  }
  if (unlabelled > 0)
    base::Logf(base::LogLevel::kWarning, "Test data: ignored {} rows without a usable label.\n",
               unlabelled);
  if (std::optional<std::string> warning = model::NoPositiveWarning(saved.encoding, test)) {
    base::Log(base::LogLevel::kWarning, "Test data: " + *warning);
  }
  for (const std::string& note : model::NonNumberNotes(saved.encoding, items, test)) {
    base::Log(base::LogLevel::kWarning, "Test data: " + note);
  }
  const model::ReportColumn columns[] = {{"training", saved.training}, {"test", confusion.value()}};
  return fmt::format("maximised objective {}\n", base::FourDecimal(saved.maximised)) +
         model::ReportText(static_cast<int>(saved.rules.size()), saved.NumLiterals(), columns);
}

// Everything Run prints or writes, made before any of it is written.
absl::Status WriteResults(const Options& options, const model::SavedModel& saved,
                          const data::RawTable* test) {
  const bool wants_json = options.format->is_model_file || !options.save_path.empty();
  std::string json;
  if (wants_json) {
    absl::StatusOr<std::string> made = model::ModelJson(saved);
    if (!made.ok()) return made.status();
    json = std::move(made).value();
  }
  const std::string text = options.format->write(saved, json);
  std::string report;
  if (test != nullptr) {
    absl::StatusOr<std::string> made = TestReport(saved, *test);
    if (!made.ok()) return made.status();
    report = *std::move(made);
  }
  if (!options.save_path.empty()) {
    absl::Status written = base::WriteFile(options.save_path, json);
    if (!written.ok()) return written;
  }
  if (!report.empty()) {
    // Written apart from the log, so that no verbosity loses it.
    absl::Status written = options.report_path.empty()
                               ? base::WriteWhole(report, 2, "standard error")
                               : base::WriteFile(options.report_path, report);
    if (!written.ok()) return written;
  }
  return base::WriteWhole(text);
}

// Rules that cover fewer positive training rows than this describe next to nothing.
constexpr double kFewPositives = 3;

// Whether the run uses an option added after the programs' messages were fixed: only then
// may it log a warning the older options never gave.
bool UsesNewOptions(const Options& options) {
  return options.columns.cuts == data::CutMethod::kRanked ||
         std::ranges::any_of(options.values, [](const auto& named) {
           return named.first == "class-weight" || named.first == "select" ||
                  named.first == "recommended";
         });
}

// A warning when the rules describe almost none of the positive training rows: the model is
// then little better than predicting the other class everywhere, and the remedy is an
// option. An empty choice of -cv has the learning's own warning.
std::optional<std::string> FewPositivesWarning(const Options& options,
                                               const model::SavedModel& saved,
                                               const data::BinaryDataset& dataset) {
  int64_t positive_rows = 0;
  for (int id = 0; id < dataset.num_pos; ++id) positive_rows += dataset.weights.Of(id) > 0;
  const double covered_weight = saved.training.true_pos;
  const double positive_weight = covered_weight + saved.training.false_neg;
  if (positive_weight <= 0 || positive_rows == 0) return std::nullopt;
  // The rows the rules cover, estimated from the weights when rows weigh unlike.
  const double covered = static_cast<double>(positive_rows) * covered_weight / positive_weight;
  const std::string positive = base::Quote(saved.encoding.rule.positive.value_or("1"));
  const std::string remedy = options.balance_classes ? "try a smaller -complex or -cv 5 -metric f1"
                                                     : "try -class-weight balanced";
  if (saved.rules.empty()) {
    if (options.cv_folds > 0) return std::nullopt;
    const std::string predicts =
        saved.encoding.negative
            ? fmt::format("it predicts {} for every row", base::Quote(*saved.encoding.negative))
            : std::string("it predicts every row negative");
    return fmt::format(
        "Warning: the model has no rule: {}; with {} training rows of the positive class {}, {}.",
        predicts, positive_rows, positive, remedy);
  }
  if (covered >= kFewPositives) return std::nullopt;
  return fmt::format(
      "Warning: the rules cover {:.3g} of the {} training rows of the positive class {}: the model "
      "describes almost none of them; {}.",
      covered, positive_rows, positive, remedy);
}

// The programs log the learning's warnings as they happen.
void LogWarning(std::string warning) { base::Log(base::LogLevel::kWarning, warning); }

}  // namespace

template <lattice::Edition E>
int Run(const Options& options, data::BinarizedTable& loaded, const data::RawTable* test,
        const std::optional<data::RawTable>& raw, const tuning::ClassTable& classes) {
  const auto start = std::chrono::steady_clock::now();
  absl::StatusOr<model::SavedModel> saved =
      classes.empty() ? tuning::Learn<E>(options, loaded, raw ? &*raw : nullptr, LogWarning)
                      : tuning::LearnClasses<E>(options, loaded, classes, LogWarning);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!saved.ok()) {
    base::Log(base::LogLevel::kWarning, std::string(saved.status().message()));
    // Parameters the learner refuses are the user's; anything else is the program's fault.
    return saved.status().code() == absl::StatusCode::kInvalidArgument ? 2 : 1;
  }
  if (classes.empty() && UsesNewOptions(options)) {
    if (std::optional<std::string> warning = FewPositivesWarning(options, *saved, loaded.dataset)) {
      LogWarning(*warning);
    }
  }
  if (absl::Status written = WriteResults(options, *saved, test); !written.ok()) {
    base::Log(base::LogLevel::kWarning, std::string(written.message()));
    return 1;
  }
  base::Logf(base::LogLevel::kStage, "===> Done. Elapsed: {}.\n", base::DurationText(elapsed));
  return 0;
}

#define INSTANTIATE(E)                                                                      \
  template int Run<E>(const Options& options, data::BinarizedTable& loaded,                 \
                      const data::RawTable* test, const std::optional<data::RawTable>& raw, \
                      const tuning::ClassTable& classes);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace cli
