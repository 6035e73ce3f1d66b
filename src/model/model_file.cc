/*
 * Turns a SavedModel into JSON text and back, refusing text whose parts contradict one another.
 * Writing goes from Document through dump to text, which ModelJson parses again and whose encoding
 * it compares with the original before returning it. Reading goes from ParseShallow to ModelOf,
 * whose helpers take JsonField values and throw BadField with the path of a wrong one; ParseModel
 * and ParseEncoding turn that into a status. The encoding must be read before the rules, since
 * rules hold positions in its feature list. The rules of a model of several classes lie in one
 * flat vector, and each class keeps just how many of them are its own.
 */
#include "model/model_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "data/binary_dataset.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/time_cells.h"
#include "model/json_field.h"

namespace model {

namespace {

// Ordered: the document keeps the order in which it is written, which is its reading order.
using json = nlohmann::ordered_json;

// Document writes this name and ModelOf demands it, so changing it makes files already written
// unreadable.
constexpr std::string_view kFormatName = "rule-set-model";

// The names serve both directions: EncodingJson writes them and ColumnOf finds a kind by comparing
// against them. A new kind needs a name here and a place in ColumnOf's list, or it could be
// written but not read.
const char* KindName(data::ColumnKind kind) {
  switch (kind) {
    case data::ColumnKind::kBinary:
      return "binary";
    case data::ColumnKind::kNumeric:
      return "numeric";
    case data::ColumnKind::kCategorical:
      return "categorical";
  }
  // Reached just for a value that is none of the enumerators. With no default label in the switch,
  // a compiler can warn of an enumerator left without a name.
  return "";
}

// As KindName, used for writing and for reading by FeatureOf. These texts are part of the file
// format, so rewording one breaks the reading of older files.
const char* TestName(data::FeatureTest test) {
  switch (test) {
    case data::FeatureTest::kOne:
      return "is 1";
    case data::FeatureTest::kAtMost:
      return "<=";
    case data::FeatureTest::kAbove:
      return ">";
    case data::FeatureTest::kEquals:
      return "=";
    case data::FeatureTest::kZero:
      return "is 0";
    case data::FeatureTest::kNotEquals:
      return "!=";
  }
  return "";
}

// JSON has no infinities or NaN: those values go as their texts.
json Number(double v) { return std::isfinite(v) ? json(v) : json(base::ShortestNumber(v)); }

// Takes a JSON number or one of three exact texts; another spelling such as "inf" fails. Fields
// that cannot be infinite or NaN are read with CountOf or Number instead, which refuse these
// texts.
double NumberOf(const JsonField& f) {
  if (!f.IsText()) return f.Number();
  const std::string text = f.Text();
  if (text == "NaN") return std::nan("");
  if (text == "+Inf") return HUGE_VAL;
  if (text == "-Inf") return -HUGE_VAL;
  f.Fail("must be a number, \"NaN\", \"+Inf\" or \"-Inf\", not " + data::QuoteExcerpt(text));
}

// A count of training rows or their weights: a number, never below zero (JSON numbers are
// finite).
double CountOf(const JsonField& f) {
  // Number refuses a text, so "NaN" fails here although NumberOf would take it. Zero passes.
  const double count = f.Number();
  if (count < 0) f.Fail("must not be negative, not " + base::ShortestNumber(count));
  return count;
}

// Unlike JsonField::Numbers, this lets an element be one of the texts NumberOf knows, so that one
// NaN fold score does not make the list unreadable.
std::vector<double> NumbersOf(const JsonField& f) {
  std::vector<double> numbers;
  for (const JsonField& e : f.Elements()) numbers.push_back(NumberOf(e));
  return numbers;
}

json Numbers(const std::vector<double>& values) {
  // Starts as an explicit array: a default json is null, and an empty list would then be written
  // as null, which Elements refuses.
  json numbers = json::array();
  for (double v : values) numbers.push_back(Number(v));
  return numbers;
}

// ModelOf and ReadClasses read these four keys by the same names. The counts do not go through
// Number: a count that is not finite would be dumped as null, CountOf would refuse it, and
// ModelJson would return an error.
json ConfusionJson(const Confusion& c) {
  return {{"true_positives", c.true_pos},
          {"false_positives", c.false_pos},
          {"false_negatives", c.false_neg},
          {"true_negatives", c.true_neg}};
}

// Keys that do not apply are left out rather than filled in, and EncodingOf, ColumnOf and
// FeatureOf must accept their absence. Of a recipe, the cuts go out for a numeric column and the
// categories for a categorical one; values held under another kind are not written.
json EncodingJson(const data::Encoding& e) {
  json columns = json::array();
  for (const data::ColumnRecipe& c : e.columns) {
    json column = {{"name", c.name}, {"kind", KindName(c.kind)}};
    if (c.kind == data::ColumnKind::kNumeric) column["cuts"] = c.cuts;
    // Only where it is not plain numbers, as files written before dates were read hold none.
    if (c.scale != data::NumberScale::kNumber) column["scale"] = data::ScaleName(c.scale);
    if (c.kind == data::ColumnKind::kCategorical) column["categories"] = c.categories;
    columns.push_back(std::move(column));
  }
  json features = json::array();
  for (const data::EncodedFeature& f : e.features) {
    json feature = {{"name", f.name}, {"column", f.column}, {"test", TestName(f.test)}};
    // FeatureOf requires a cut for exactly these two tests, so the two conditions must change
    // together.
    if (f.test == data::FeatureTest::kAtMost || f.test == data::FeatureTest::kAbove) {
      feature["cut"] = f.cut;
    }
    if (f.test == data::FeatureTest::kEquals || f.test == data::FeatureTest::kNotEquals) {
      feature["value"] = f.value;
    }
    if (f.scale != data::NumberScale::kNumber) feature["scale"] = data::ScaleName(f.scale);
    features.push_back(std::move(feature));
  }
  json encoding = {{"label", e.label},
                   {"positive", e.rule.positive ? json(*e.rule.positive) : json(nullptr)}};
  // Absent rather than null when unknown, as in the files written before it was recorded.
  if (e.negative) encoding["negative"] = *e.negative;
  // No weight column is an empty name in memory and null in the file; EncodingOf leaves the name
  // empty when it meets null. The key itself must be there, as the reader asks for it with At.
  encoding["weight"] = e.weight.empty() ? json(nullptr) : json(e.weight);
  encoding["columns"] = std::move(columns);
  encoding["features"] = std::move(features);
  if (!e.missing.empty()) encoding["missing"] = e.missing;
  return encoding;
}

// The chosen entry is a position in settings, so the order of the settings must be kept. Scores
// and literals go through Numbers because a fold's value may be infinite or NaN.
json SelectionJson(const SavedSelection& s) {
  json settings = json::array();
  for (const SavedSetting& setting : s.settings) {
    settings.push_back({{"setting", setting.setting},
                        {"fold_scores", Numbers(setting.fold_scores)},
                        {"fold_literals", Numbers(setting.fold_literals)}});
  }
  return {{"metric", s.metric},
          {"folds", s.folds},
          {"settings", std::move(settings)},
          {"chosen", s.chosen}};
}

SavedSelection SelectionOf(const JsonField& j) {
  // The settings and the chosen position start empty and 0 and are filled in below, because the
  // range allowed for the position depends on how many settings were read. The upper bound INT_MAX
  // makes the cast to int lossless.
  SavedSelection s{
      j.At("metric").Text(), static_cast<int>(j.At("folds").Integer(2, INT_MAX)), {}, 0};
  for (const JsonField& setting : j.At("settings").Elements()) {
    s.settings.push_back({setting.At("setting").Text(), NumbersOf(setting.At("fold_scores")),
                          NumbersOf(setting.At("fold_literals"))});
  }
  // Five settings allow positions 0 to 4. The size is made signed before 1 is taken off, as an
  // unsigned 0 would wrap to a huge number; with no settings the bound is 0, and the position 0
  // then names no setting.
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(s.settings.size()) - 1);
  s.chosen = static_cast<int>(j.At("chosen").Integer(0, last));
  return s;
}

// Finds the value whose written name equals the text, using the same naming function as the
// writer, so the two cannot drift apart. An enumerator missing from values is refused as unknown
// even if name can write it.
template <typename Enum, typename Namer>
Enum EnumOf(const JsonField& f, std::initializer_list<Enum> values, Namer name,
            const std::string& what) {
  const std::string text = f.Text();
  for (Enum v : values) {
    if (text == name(v)) return v;
  }
  f.Fail("unknown " + what + " " + data::QuoteExcerpt(text));
}

// Called where the key is present; ColumnOf and FeatureOf supply the plain number scale, or the
// recipe's initial one, where it is absent.
data::NumberScale ScaleOf(const JsonField& f) {
  return EnumOf(
      f, {data::NumberScale::kNumber, data::NumberScale::kDate, data::NumberScale::kDuration},
      data::ScaleName, "number scale");
}

data::ColumnRecipe ColumnOf(const JsonField& c) {
  data::ColumnRecipe recipe;
  recipe.name = c.At("name").Text();
  recipe.kind = EnumOf(
      c.At("kind"),
      {data::ColumnKind::kBinary, data::ColumnKind::kNumeric, data::ColumnKind::kCategorical},
      KindName, "column kind");
  // Taken by presence, not by kind: a numeric column without the key keeps the recipe's initial
  // cuts instead of failing.
  if (c.Has("cuts")) recipe.cuts = c.At("cuts").Numbers();
  if (c.Has("scale")) recipe.scale = ScaleOf(c.At("scale"));
  if (c.Has("categories")) recipe.categories = c.At("categories").Texts();
  return recipe;
}

// Builds the feature from its column, test, cut and value, and uses the written name just as a
// check on them. A hand-edited cut whose name was left as it was is therefore an error, not a
// silently different rule. The columns must have been read in full before this is called.
data::EncodedFeature FeatureOf(const JsonField& f, const std::vector<data::ColumnRecipe>& columns) {
  const data::FeatureTest test =
      EnumOf(f.At("test"),
             {data::FeatureTest::kOne, data::FeatureTest::kAtMost, data::FeatureTest::kAbove,
              data::FeatureTest::kEquals, data::FeatureTest::kZero, data::FeatureTest::kNotEquals},
             TestName, "feature test");
  // For the two threshold tests a missing cut is an error; for the others a cut in the file is
  // ignored and 0 is passed.
  const bool cut = test == data::FeatureTest::kAtMost || test == data::FeatureTest::kAbove;
  data::EncodedFeature feature =
      data::MakeFeature(f.At("column").Text(), test, cut ? f.At("cut").Number() : 0,
                        f.Has("value") ? f.At("value").Text() : "",
                        f.Has("scale") ? ScaleOf(f.At("scale")) : data::NumberScale::kNumber);
  const std::string name = f.At("name").Text();
  if (!data::IsNameOf(feature, name)) {
    f.At("name").Fail("feature " + data::QuoteExcerpt(name) + " does not match its test (" +
                      data::QuoteExcerpt(feature.name) + ")");
  }
  // Rules find their cells through the column's name, so a feature on an unlisted column would
  // have no recipe to read it by.
  const bool listed = std::any_of(columns.begin(), columns.end(),
                                  [&](auto& c) { return c.name == feature.column; });
  if (!listed) {
    f.At("column").Fail("feature " + data::QuoteExcerpt(feature.name) + " reads column " +
                        data::QuoteExcerpt(feature.column) + ", which is not listed");
  }
  return feature;
}

// A model finds its columns by name, and the label and the weight are never features: a
// name listed twice or one of those would have rules read another column than they were
// learnt from.
void CheckColumnName(const JsonField& name, const data::Encoding& e) {
  // Must run right after the column was appended, as it looks at the last one. The column counts
  // itself, so a name is repeated when the count passes 1: for columns a, b, a the first two calls
  // count 1 and the third counts 2, which puts the error on the later entry.
  const std::string& column = e.columns.back().name;
  const auto same = [&](const data::ColumnRecipe& c) { return c.name == column; };
  if (std::count_if(e.columns.begin(), e.columns.end(), same) > 1) {
    name.Fail("column " + data::QuoteExcerpt(column) + " is listed twice");
  }
  if (column == e.label || column == e.weight) {
    name.Fail("column " + data::QuoteExcerpt(column) + " is the " +
              (column == e.label ? "label" : "weight") + " column, which is no feature");
  }
}

// Shared by ModelOf and ParseEncoding. "positive" and "weight" must be present but may be null,
// while "negative" and "missing" may be absent, and "negative" may be null too.
data::Encoding EncodingOf(const JsonField& j) {
  data::Encoding e;
  e.label = j.At("label").Text();
  if (!j.At("positive").IsNull()) e.rule.positive = j.At("positive").Text();
  if (j.Has("negative") && !j.At("negative").IsNull()) {
    e.negative = j.At("negative").Text();
    // Without a positive label the positive rows are those labelled 1.
    if (*e.negative == e.rule.positive.value_or("1")) {
      j.At("negative")
          .Fail("the label " + data::QuoteExcerpt(*e.negative) +
                " of the negative rows is the positive label");
    }
  }
  if (!j.At("weight").IsNull()) e.weight = j.At("weight").Text();
  if (j.Has("missing")) e.missing = j.At("missing").Texts();
  // The label and weight are already set at this point, as CheckColumnName compares each new
  // column with them. Columns come before features because FeatureOf looks its column up among
  // them.
  for (const JsonField& c : j.At("columns").Elements()) {
    e.columns.push_back(ColumnOf(c));
    CheckColumnName(c.At("name"), e);
  }
  for (const JsonField& f : j.At("features").Elements()) {
    e.features.push_back(FeatureOf(f, e.columns));
  }
  return e;
}

// The names a rule lists beside its feature ids are for people reading the file; they must
// still be the names of those features, or the file says one rule and applies another.
void CheckRuleNames(const JsonField& names, const SavedRule& rule,
                    const std::vector<data::EncodedFeature>& features, size_t position) {
  const std::vector<JsonField> elements = names.Elements();
  // The lengths must agree before the loop pairs name i with feature id i.
  if (elements.size() != rule.items.size()) {
    names.Fail("rule " + std::to_string(position) + " lists " + std::to_string(elements.size()) +
               " names for its " + std::to_string(rule.items.size()) + " features");
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::string name = elements[i].Text();
    // RuleOf has already checked the ids against the size of the feature list, so this index is in
    // range.
    const data::EncodedFeature& feature = features[rule.items[i]];
    // As the feature list's own names, an older file may spell the name its way.
    if (!data::IsNameOf(feature, name)) {
      elements[i].Fail("rule " + std::to_string(position) + " names feature " +
                       std::to_string(rule.items[i]) + " " + data::QuoteExcerpt(name) +
                       ", but that feature is " + data::QuoteExcerpt(feature.name));
    }
  }
}

// position is the rule's place in the model's flat rule list, counted from 0, and serves the error
// messages alone.
SavedRule RuleOf(const JsonField& r, const std::vector<data::EncodedFeature>& features,
                 size_t position) {
  SavedRule rule{{}, CountOf(r.At("pos")), CountOf(r.At("neg"))};
  const int num_features = static_cast<int>(features.size());
  for (const JsonField& id : r.At("features").Elements()) {
    // Read without bounds and checked here, so that the error can name the rule and the number of
    // features. The check is made on 64 bits before the cast: 4294967296 cast first could become 0
    // and pass as the first feature.
    const int64_t value = id.Integer();
    if (value < 0 || value >= num_features) {
      id.Fail("rule " + std::to_string(position) + " names feature " + std::to_string(value) +
              ", but the model has " + std::to_string(num_features) + " features");
    }
    rule.items.push_back(static_cast<int>(value));
  }
  if (r.Has("names")) CheckRuleNames(r.At("names"), rule, features, position);
  // The two lists come as a pair: when one is present, At fails on the other if it is missing.
  // When neither is, both stay empty, which RuleJson takes as nothing to write.
  if (r.Has("near_pos") || r.Has("near_neg")) {
    for (const auto& [name, counts] :
         {std::pair{"near_pos", &rule.near_pos}, std::pair{"near_neg", &rule.near_neg}}) {
      const JsonField field = r.At(name);
      for (const JsonField& count : field.Elements()) counts->push_back(CountOf(count));
      // There is one count per condition, matched by position, so a shorter or longer list could
      // not be assigned to the conditions.
      if (counts->size() != rule.items.size()) {
        field.Fail("rule " + std::to_string(position) + " has " + std::to_string(counts->size()) +
                   " counts for its " + std::to_string(rule.items.size()) + " conditions");
      }
    }
  }
  return rule;
}

// The ids must be valid positions in features, as they are used here unchecked. The names repeat
// what the ids say and are verified against them on reading.
json RuleJson(const SavedRule& r, const std::vector<data::EncodedFeature>& features) {
  json names = json::array();
  for (int id : r.items) names.push_back(features[id].name);
  json rule = {{"features", r.items},
               {"names", std::move(names)},
               {"pos", r.pos_weight},
               {"neg", r.neg_weight}};
  // near_pos decides for both lists. If near_neg had another length than the rule's items, RuleOf
  // would refuse the text when ModelJson reads it back.
  if (!r.near_pos.empty()) {
    rule["near_pos"] = r.near_pos;
    rule["near_neg"] = r.near_neg;
  }
  return rule;
}

// The rules of the array; position counts the rules read before them.
void ReadRules(const JsonField& rules, const std::vector<data::EncodedFeature>& features,
               std::vector<SavedRule>* out) {
  const std::vector<JsonField> elements = rules.Elements();
  // The limit holds for the whole model, since ReadClasses passes the same vector for each class.
  // It is tested before the new rules are built, so an oversized array fails without that work.
  if (out->size() + elements.size() > kMaxRules) {
    rules.Fail(std::to_string(out->size() + elements.size()) + " rules, more than the " +
               std::to_string(kMaxRules) + " a model may hold");
  }
  // The position goes on from the rules already there: after a class of 3 rules, the next class's
  // first rule is rule 3.
  for (const JsonField& r : elements) out->push_back(RuleOf(r, features, out->size()));
}

// Needs m.classes to be set. Cuts the flat rule list into one array per class, by walking the
// classes in list order and adding up their num_rules, so those counts must add up to no more than
// the rules there are.
json ClassesJson(const SavedModel& m) {
  const SavedClasses& c = *m.classes;
  json list = json::array();
  size_t first = 0;
  for (const SavedClass& k : c.list) {
    json rules = json::array();
    for (int i = 0; i < k.num_rules; ++i) {
      rules.push_back(RuleJson(m.rules[first + i], m.encoding.features));
    }
    // With classes of 2 and 3 rules, the first takes rules 0 and 1 and the second starts at 2 and
    // takes 2 to 4.
    first += k.num_rules;
    json entry = {{"label", k.label},
                  {"rows", k.weight},
                  {"rules", std::move(rules)},
                  {"objective", Number(k.objective)},
                  {"maximised", Number(k.maximised)},
                  {"training", ConfusionJson(k.training)}};
    if (k.selection) entry["selection"] = SelectionJson(*k.selection);
    list.push_back(std::move(entry));
  }
  // The default class goes out by its label, while in memory it is a position in the list;
  // ReadClasses looks the label up again.
  json classes = {{"order", ClassOrderName(c.order)},
                  {"default", c.list[c.default_class].label},
                  {"default_rows", {{"class", c.default_pos}, {"others", c.default_neg}}},
                  {"list", std::move(list)},
                  {"training", c.training}};
  // Written just for the nearest prediction; without the key, ReadClasses keeps the initial value
  // of SavedClasses. The text must stay the one UncoveredName gives, as the reader compares with
  // that.
  if (c.uncovered == Uncovered::kNearest) classes["uncovered"] = "nearest";
  return classes;
}

// Reads the classes and their rules into *m.
void ReadClasses(const JsonField& j, SavedModel* m) {
  // The classes are gathered here and moved into the model at the end, but their rules are
  // appended to m->rules as they are read, so after a failure *m is half filled. ModelOf drops it
  // then, as the exception passes through.
  SavedClasses c;
  c.order = EnumOf(j.At("order"), {ClassOrder::kEach, ClassOrder::kOrdered}, ClassOrderName,
                   "class order");
  if (j.Has("uncovered")) {
    c.uncovered = EnumOf(j.At("uncovered"), {Uncovered::kDefault, Uncovered::kNearest},
                         UncoveredName, "prediction of uncovered rows");
  }
  for (const JsonField& k : j.At("list").Elements()) {
    SavedClass entry{k.At("label").Text(), CountOf(k.At("rows"))};
    // A class's rule count is how much the shared vector grew while its array was read.
    const size_t before = m->rules.size();
    ReadRules(k.At("rules"), m->encoding.features, &m->rules);
    entry.num_rules = static_cast<int>(m->rules.size() - before);
    entry.objective = NumberOf(k.At("objective"));
    entry.maximised = NumberOf(k.At("maximised"));
    const JsonField t = k.At("training");
    entry.training = {CountOf(t.At("true_positives")), CountOf(t.At("false_positives")),
                      CountOf(t.At("false_negatives")), CountOf(t.At("true_negatives"))};
    if (k.Has("selection")) entry.selection = SelectionOf(k.At("selection"));
    // Done before the entry is appended, so that it is not compared with itself. Labels being
    // distinct is what makes the lookup of the default class below unambiguous.
    for (const SavedClass& other : c.list) {
      if (other.label == entry.label) {
        k.At("label").Fail("class " + data::QuoteExcerpt(entry.label) + " is listed twice");
      }
    }
    c.list.push_back(std::move(entry));
  }
  if (c.list.size() < 2) j.At("list").Fail("a model of classes lists at least two");
  const std::string default_label = j.At("default").Text();
  const auto found = std::find_if(c.list.begin(), c.list.end(),
                                  [&](const SavedClass& k) { return k.label == default_label; });
  if (found == c.list.end()) {
    j.At("default").Fail("the default class " + data::QuoteExcerpt(default_label) +
                         " is not listed");
  }
  c.default_class = static_cast<int>(found - c.list.begin());
  c.default_pos = CountOf(j.At("default_rows").At("class"));
  c.default_neg = CountOf(j.At("default_rows").At("others"));
  // The training counts form a square table in list order: three classes need three rows of three
  // cells. Both sizes are checked, so code that indexes it by class position stays within it.
  const std::vector<JsonField> rows = j.At("training").Elements();
  if (rows.size() != c.list.size()) {
    j.At("training").Fail("must have a row per class (" + std::to_string(c.list.size()) + ")");
  }
  for (const JsonField& row : rows) {
    std::vector<double> counts;
    for (const JsonField& cell : row.Elements()) counts.push_back(CountOf(cell));
    if (counts.size() != c.list.size()) {
      row.Fail("must have a column per class (" + std::to_string(c.list.size()) + ")");
    }
    c.training.push_back(std::move(counts));
  }
  m->classes = std::move(c);
}

bool IsListOption(std::string_view name) {
  return std::find(std::begin(kListOptions), std::end(kListOptions), name) !=
         std::end(kListOptions);
}

// A list option is text as the command line gives it, or the array of its items when one
// holds a comma; every other option is text.
void ReadOption(const std::string& name, const JsonField& value, SavedModel* m) {
  // An array given for an option that is not a list also comes here, where Text refuses it. A list
  // option given as text is kept as text and gets no entry in option_items.
  if (!value.IsArray() || !IsListOption(name)) {
    m->options.emplace_back(name, value.Text());
    return;
  }
  std::vector<std::string> items = value.Texts();
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ",") + item;
  m->options.emplace_back(name, std::move(joined));
  // The items are kept beside the joined text because that text cannot be split back: "a,b" and
  // "c" join to "a,b,c". Document uses them to write the array again.
  m->option_items.emplace_back(name, std::move(items));
}

SavedModel ModelOf(const json& root) {
  // JsonField keeps a pointer to the value, so root must outlive doc and the fields taken from it.
  const JsonField doc(root);
  // Tested on the raw value instead of through At, so that any other JSON document is told it is
  // no model file rather than that it lacks a field. The contains test must come before the
  // lookup, as the const operator[] may not be used with a key that is absent.
  const bool named = root.is_object() && root.contains("format") && root["format"].is_string() &&
                     root["format"] == kFormatName;
  if (!named) {
    throw BadField("not a model file (no \"format\": \"" + std::string(kFormatName) + "\")");
  }
  // Checked before the rest is read, so that a file of an unsupported version is reported as such
  // and not as one with a missing or malformed field.
  const int64_t version = doc.At("version").Integer();
  if (version != kModelFormatVersion && version != kClassesFormatVersion) {
    throw BadField("model format version " + std::to_string(version) +
                   " is not supported (this program reads versions " +
                   std::to_string(kModelFormatVersion) + " and " +
                   std::to_string(kClassesFormatVersion) + ")");
  }
  SavedModel m;
  m.program = doc.At("program").Text();
  for (const auto& [name, value] : doc.At("options").Members()) ReadOption(name, value, &m);
  m.encoding = EncodingOf(doc.At("encoding"));
  // The version decides the layout, not the presence of "classes". In this layout the rules,
  // objectives and training counts belong to the classes, and the model's own objective, maximised
  // and training fields are left as initialised.
  if (version == kClassesFormatVersion) {
    ReadClasses(doc.At("classes"), &m);
    if (doc.Has("selection")) m.selection = SelectionOf(doc.At("selection"));
    return m;
  }
  ReadRules(doc.At("rules"), m.encoding.features, &m.rules);
  m.objective = NumberOf(doc.At("objective"));
  // A file without this value gives NaN, meaning unknown. NaN is not equal to itself, so test for
  // it with std::isnan.
  m.maximised = doc.Has("maximised") ? NumberOf(doc.At("maximised"))
                                     : std::numeric_limits<double>::quiet_NaN();
  const JsonField t = doc.At("training");
  m.training = {CountOf(t.At("true_positives")), CountOf(t.At("false_positives")),
                CountOf(t.At("false_negatives")), CountOf(t.At("true_negatives"))};
  if (doc.Has("selection")) m.selection = SelectionOf(doc.At("selection"));
  return m;
}

// Refuses documents nested deeper than the format ever is before they are parsed, so that
// their depth cannot exhaust the stack of any code that walks them. A scan of the text
// rather than nlohmann's parse callback, whose parser takes time quadratic in the length of
// an array of objects (it searches the array for discarded values after each object).
json ParseShallow(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Brackets within a string do not nest, so they are passed over. A backslash skips the
    // character after it, which keeps an escaped quote from ending the string early.
    if (in_string) {
      if (c == '\\') ++i;
      if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Exactly kMaxDepth open levels pass and one more throws. Arrays and objects count alike.
      if (++depth > kMaxDepth) {
        throw BadField("nested deeper than " + std::to_string(kMaxDepth) + " levels");
      }
    } else if (c == ']' || c == '}') {
      // A surplus closing bracket takes the depth below zero; the text is then no JSON, and
      // json::parse stops at that bracket before it reaches what follows.
      --depth;
    }
  }
  return json::parse(text);
}

// Assembles the document that ModelOf reads. Keys come out in the order of the assignments, as the
// json type is ordered.
json Document(const SavedModel& m) {
  // An explicit object, so that a model without options writes {} and not null, which the reader
  // would refuse.
  json options = json::object();
  for (const auto& [name, value] : m.options) options[name] = value;
  for (const auto& [name, items] : m.option_items) {
    // Replaces the joined text by the array and keeps the option's place in the order. Items of an
    // option that is not listed are skipped.
    if (options.contains(name)) options[name] = items;
  }
  json doc;
  doc["format"] = kFormatName;
  doc["version"] = m.classes ? kClassesFormatVersion : kModelFormatVersion;
  doc["program"] = m.program;
  doc["options"] = options;
  doc["encoding"] = EncodingJson(m.encoding);
  if (m.classes) {
    doc["classes"] = ClassesJson(m);
    if (m.selection) doc["selection"] = SelectionJson(*m.selection);
    return doc;
  }
  json rules = json::array();
  for (const SavedRule& r : m.rules) rules.push_back(RuleJson(r, m.encoding.features));
  doc["rules"] = rules;
  doc["objective"] = Number(m.objective);
  doc["maximised"] = Number(m.maximised);
  doc["training"] = ConfusionJson(m.training);
  if (m.selection) doc["selection"] = SelectionJson(*m.selection);
  return doc;
}

// The path of the first text (a value or a key) in the document that is not UTF-8.
std::string NotUtf8Path(const json& j, const std::string& path) {
  // Tries a strict dump of the one text, the same test that failed for the whole document, so both
  // agree on what counts as UTF-8.
  const auto is_utf8 = [](const std::string& s) {
    try {
      (void)json(s).dump(-1, ' ', false, json::error_handler_t::strict);
      return true;
    } catch (const json::type_error&) {
      return false;
    }
  };
  if (j.is_string() && !is_utf8(j.get_ref<const std::string&>())) return path;
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      // Goes depth first in document order and builds paths as JsonField spells them, such as
      // "encoding.columns[2].name". An empty result means nothing was found below this value, so
      // the search goes on.
      std::string found = NotUtf8Path(j[i], path + "[" + std::to_string(i) + "]");
      if (!found.empty()) return found;
    }
  }
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      const std::string at = path.empty() ? key : path + "." + key;
      if (!is_utf8(key)) return at;
      std::string found = NotUtf8Path(value, at);
      if (!found.empty()) return found;
    }
  }
  return "";
}

// The first part of the encoding that differs between the two, by its path in the document.
std::optional<std::string> EncodingChange(const data::Encoding& a, const data::Encoding& b) {
  if (a == b) return std::nullopt;
  const auto first_of = [](const auto& x, const auto& y,
                           const std::string& name) -> std::optional<std::string> {
    // Compares the common length first, then the sizes: [a, b] against [a, x] gives position 1,
    // and [a, b] against [a, b, c] gives the list's name without a position.
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
      if (!(x[i] == y[i])) return "encoding." + name + "[" + std::to_string(i) + "]";
    }
    if (x.size() != y.size()) return "encoding." + name;
    return std::nullopt;
  };
  if (a.label != b.label) return "encoding.label";
  if (a.rule.positive != b.rule.positive) return "encoding.positive";
  if (a.negative != b.negative) return "encoding.negative";
  if (a.weight != b.weight) return "encoding.weight";
  if (auto column = first_of(a.columns, b.columns, "columns")) return column;
  if (auto feature = first_of(a.features, b.features, "features")) return feature;
  // Reached when the comparison of the whole encodings finds a difference that none of the tests
  // above does; the missing texts, for one, have no test of their own.
  return "encoding";
}

}  // namespace

// ReadClasses recognises the file's text by comparing it with these names.
const char* UncoveredName(Uncovered uncovered) {
  return uncovered == Uncovered::kNearest ? "nearest" : "default";
}

// Used for writing, for reading and by ClassOrderNamed, so these texts are part of the file
// format.
const char* ClassOrderName(ClassOrder order) {
  return order == ClassOrder::kEach ? "each" : "ordered";
}

// The match is exact, including case; an unknown name gives nullopt and leaves the error to the
// caller.
std::optional<ClassOrder> ClassOrderNamed(std::string_view name) {
  for (ClassOrder order : {ClassOrder::kEach, ClassOrder::kOrdered}) {
    if (name == ClassOrderName(order)) return order;
  }
  return std::nullopt;
}

// Keeps the order of rules, so position i here is rule i of the model; for a model of several
// classes the classes' rules follow one another.
std::vector<RuleItems> SavedModel::RuleItemsList() const {
  std::vector<RuleItems> items;
  for (const SavedRule& r : rules) items.push_back(r.items);
  return items;
}

// Compares the option's text, not its value: "0" means no, another text means yes, and a model
// without the option gives false.
bool SavedModel::LearntFromRawTable() const {
  return std::any_of(options.begin(), options.end(), [](const auto& option) {
    return option.first == "bins" && option.second != "0";
  });
}

// Counts conditions over the whole model, so a feature used in three rules counts three times.
int SavedModel::NumLiterals() const {
  int n = 0;
  for (const SavedRule& r : rules) n += static_cast<int>(r.items.size());
  return n;
}

absl::StatusOr<std::string> ModelJson(const SavedModel& m) {
  const json doc = Document(m);
  std::string text;
  try {
    text = doc.dump(2, ' ', false, json::error_handler_t::strict) + "\n";
  } catch (const json::type_error&) {
    // Names come from the user's table; JSON text must be UTF-8, and replacing bytes could
    // make two values one.
    return data::LoadError("cannot write the model: " + NotUtf8Path(doc, "") + ": not UTF-8 text");
  }
  // Reading the text back puts it through the reader's checks, so a model that LoadModel would
  // refuse, such as one with a column listed twice, is reported now and not when the file is
  // needed.
  absl::StatusOr<SavedModel> back = ParseModel(text);
  if (!back.ok()) {
    return data::LoadError("cannot write the model: " + std::string(back.status().message()));
  }
  // Parsing alone would miss a value that is dropped or altered without an error, such as
  // categories held by a numeric column. The encoding is what is compared; rules and counts are
  // not.
  if (std::optional<std::string> changed = EncodingChange(m.encoding, back.value().encoding)) {
    return data::LoadError("cannot write the model: " + *changed + " would not read back as it is");
  }
  return text;
}

// The readers below report by throwing, and the exceptions caught here become statuses. The
// out_of_range case is a literal such as 1e999, which is valid JSON but has no finite double.
absl::StatusOr<SavedModel> ParseModel(std::string_view text) {
  try {
    return ModelOf(ParseShallow(text));
  } catch (const json::parse_error&) {
    return data::LoadError("not a model file: the text is not JSON");
  } catch (const json::out_of_range&) {
    return data::LoadError("bad model file: a number is too large for a double");
  } catch (const BadField& e) {
    return data::LoadError("bad model file: " + std::string(e.what()));
  }
}

// Gives one line without indentation, unlike ModelJson, and does not read its text back.
absl::StatusOr<std::string> EncodingText(const data::Encoding& encoding) {
  try {
    return EncodingJson(encoding).dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::type_error&) {
    return data::LoadError("cannot write the encoding: a name or value is not UTF-8 text");
  }
}

absl::StatusOr<data::Encoding> ParseEncoding(std::string_view text) {
  try {
    // The parsed document is a temporary that lives until the end of this full expression, long
    // enough for EncodingOf, which returns values of its own; a JsonField kept in a variable here
    // would dangle. Starting the path at "encoding" makes errors name the same places as in a
    // model file.
    return EncodingOf(JsonField(ParseShallow(text), "encoding"));
  } catch (const json::parse_error&) {
    return data::LoadError("not an encoding: the text is not JSON");
  } catch (const json::out_of_range&) {
    return data::LoadError("bad encoding: a number is too large for a double");
  } catch (const BadField& e) {
    return data::LoadError("bad encoding: " + std::string(e.what()));
  }
}

absl::StatusOr<SavedModel> LoadModel(const std::string& path) {
  absl::StatusOr<std::string> text = data::ReadInputText(path);
  if (!text.ok()) return text.status();
  absl::StatusOr<SavedModel> model = ParseModel(text.value());
  // ParseModel does not know where its text came from, so the path is put before its message here.
  if (!model.ok()) return data::LoadError(path + ": " + std::string(model.status().message()));
  return model;
}

}  // namespace model
