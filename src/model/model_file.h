// The model file: a learnt rule set with everything needed to apply it to new rows, as one
// JSON document. It records the format version, the program and the option values that
// learnt it, the encoding (label column and positive value, weight column, how every input
// column becomes features, the feature names), the rules with their training coverage, the
// objective value, the value the learner maximised and the training confusion matrix.
//
// Reading checks the document whole: a text that is not JSON, a document of another format
// or version, one whose parts disagree (a rule naming a feature that does not exist, or
// naming it otherwise than the feature list, a feature of a column that is not listed), or
// one holding a value no learning makes (a negative count, a negative label that is the
// positive one) is a one-line error, never a partial model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "data/encoding.h"
#include "model/scoring.h"

namespace model {

inline constexpr int kModelFormatVersion = 1;
// The version of a model of a label with more than two classes: one rule set per class and
// the rule that picks among them. Binary models keep version 1, so that programs that read
// only that refuse a model they would misapply.
inline constexpr int kClassesFormatVersion = 2;
// The most rules a model file may hold: applying a model costs memory and time in proportion
// to its rules, and no learning run makes this many.
inline constexpr size_t kMaxRules = 100'000;
// The deepest nesting of arrays and objects a model file may have; the format needs four.
inline constexpr int kMaxDepth = 64;
// The options whose values are comma-separated lists of names (-na, -numeric, -categorical,
// -ignore).
inline constexpr std::string_view kListOptions[] = {"na", "numeric", "categorical", "ignore"};

struct SavedRule {
  RuleItems items;  // feature ids
  double pos_weight = 0;
  double neg_weight = 0;
  // The training rows no rule covers whose closest rule this is (model/explanation.h),
  // weighted, by the number of its conditions they fail: element k counts those failing
  // k + 1. Empty in files written before they were kept, else one per condition.
  std::vector<double> near_pos;
  std::vector<double> near_neg;

  friend bool operator==(const SavedRule&, const SavedRule&) = default;
};

// How -cv chose the settings: the metric, the number of folds, every setting of the grid
// with its fold scores and literal counts, and the position of the chosen one.
struct SavedSetting {
  std::string setting;
  std::vector<double> fold_scores;
  std::vector<double> fold_literals;

  friend bool operator==(const SavedSetting&, const SavedSetting&) = default;
};
struct SavedSelection {
  std::string metric;
  int folds = 0;
  std::vector<SavedSetting> settings;
  int chosen = 0;

  friend bool operator==(const SavedSelection&, const SavedSelection&) = default;
};

// How a model of several classes applies its rule sets (see class_decision.h): every class's
// rules learnt against all the others, the firing rule of the best training precision
// deciding; or the classes in order, each learnt against the classes after it on the rows
// the rules before did not cover, the first firing rule deciding.
enum class ClassOrder { kEach, kOrdered };
const char* ClassOrderName(ClassOrder order);  // "each", "ordered"
std::optional<ClassOrder> ClassOrderNamed(std::string_view name);

// What a model of several classes predicts for a row no rule covers (class_decision.h):
// always the default class, or the class its closest rules point to. Files that do not
// say are of the first kind.
enum class Uncovered { kDefault, kNearest };
const char* UncoveredName(Uncovered uncovered);  // "default", "nearest"

// One class of a model of several: its label, the weight of its training rows, its rules
// (the num_rules rules of SavedModel::rules after those of the classes before it in the
// list), the printed objective and the value maximised by its learning, and the confusion
// matrix of its rules on the rows they were learnt on (the class positive).
struct SavedClass {
  std::string label;
  double weight = 0;
  int num_rules = 0;
  double objective = 0;
  double maximised = 0;
  Confusion training;
  // With -cv, when the class chose its own settings: how.
  std::optional<SavedSelection> selection;

  friend bool operator==(const SavedClass&, const SavedClass&) = default;
};

struct SavedClasses {
  ClassOrder order = ClassOrder::kEach;
  std::vector<SavedClass> list;  // in the order their rules are applied
  int default_class = 0;         // position in list: the prediction where no rule fires
  // The training rows where no rule fires: the weight of the default class among them and
  // of the others, the counts behind the default's probability.
  double default_pos = 0;
  double default_neg = 0;
  // The training rows by class (rows) and predicted class (columns), in list order.
  std::vector<std::vector<double>> training;
  Uncovered uncovered = Uncovered::kDefault;

  friend bool operator==(const SavedClasses&, const SavedClasses&) = default;
};

struct SavedModel {
  std::string program;
  std::vector<std::pair<std::string, std::string>> options;  // name, value as given
  data::Encoding encoding;
  std::vector<SavedRule> rules;
  double objective = 0;  // the printed "Obj:" value
  // The value the learner maximised: the objective for tarvel, ln F1 − ln 2 for vemmet
  // (whose printed objective is the logarithm of the precision); NaN when not recorded.
  double maximised = 0;
  Confusion training;
  std::optional<SavedSelection> selection;  // with -cv
  // The items of the list options that their comma-joined text in options cannot say: a
  // name holding a comma, which the Python package takes and the command line never gives.
  // The file records such an option as an array of its items rather than as text.
  std::vector<std::pair<std::string, std::vector<std::string>>> option_items;
  // A model of several classes: every class's rules and how they combine (rules then holds
  // them all, class after class; objective, maximised and training are not used; selection
  // is the choice of every class's settings).
  std::optional<SavedClasses> classes;

  // The feature ids of every rule, in rule order.
  std::vector<RuleItems> RuleItemsList() const;
  int NumLiterals() const;
  // Whether the model was learnt from a raw table (with -bins) rather than a 0/1 one.
  bool LearntFromRawTable() const;
};

// The document, indented, ending in a line end. Fails, naming the field, when the document
// would not read back as the same encoding (a text that is not UTF-8, a cut JSON cannot
// hold): a model file that applies differently from what was learnt is worse than none.
absl::StatusOr<std::string> ModelJson(const SavedModel& model);

// Reads a document written by ModelJson. Every value must be of the type the format gives
// it (an integer a JSON integer in range, an array an array, ...); anything else is an
// error naming the field ("rules[3].features[1]").
absl::StatusOr<SavedModel> ParseModel(std::string_view text);

// The "encoding" object of a model file alone, on one line, and what reads it back with the
// checks ParseModel makes of it: how a learning whose rows are held elsewhere hands its
// encoding to those who binarise them. Fails on a name or value that is not UTF-8 text,
// which would read back as another encoding.
absl::StatusOr<std::string> EncodingText(const data::Encoding& encoding);
absl::StatusOr<data::Encoding> ParseEncoding(std::string_view text);

// Reads the model file at path.
absl::StatusOr<SavedModel> LoadModel(const std::string& path);

}  // namespace model
