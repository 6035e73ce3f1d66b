#include "model/model_file.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "data/binary_dataset.h"
#include "data/csv.h"

namespace model {

namespace {

// Ordered: the document keeps the order in which it is written, which is its reading order.
using json = nlohmann::ordered_json;

constexpr std::string_view kFormatName = "rule-set-model";

const char* KindName(data::ColumnKind kind) {
  switch (kind) {
    case data::ColumnKind::kBinary:
      return "binary";
    case data::ColumnKind::kNumeric:
      return "numeric";
    case data::ColumnKind::kCategorical:
      return "categorical";
  }
  return "";
}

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

double NumberOf(const json& j) {
  if (j.is_number()) return j.get<double>();
  const std::string text = j.get<std::string>();
  if (text == "NaN") return std::nan("");
  if (text == "+Inf") return HUGE_VAL;
  if (text == "-Inf") return -HUGE_VAL;
  throw std::invalid_argument("not a number: " + text);
}

json ConfusionJson(const Confusion& c) {
  return {{"true_positives", c.true_pos},
          {"false_positives", c.false_pos},
          {"false_negatives", c.false_neg},
          {"true_negatives", c.true_neg}};
}

json EncodingJson(const data::Encoding& e) {
  json columns = json::array();
  for (const data::ColumnRecipe& c : e.columns) {
    json column = {{"name", c.name}, {"kind", KindName(c.kind)}};
    if (c.kind == data::ColumnKind::kNumeric) column["cuts"] = c.cuts;
    if (c.kind == data::ColumnKind::kCategorical) column["categories"] = c.categories;
    columns.push_back(std::move(column));
  }
  json features = json::array();
  for (const data::EncodedFeature& f : e.features) {
    json feature = {{"name", f.name}, {"column", f.column}, {"test", TestName(f.test)}};
    if (f.test == data::FeatureTest::kAtMost || f.test == data::FeatureTest::kAbove) {
      feature["cut"] = f.cut;
    }
    if (f.test == data::FeatureTest::kEquals || f.test == data::FeatureTest::kNotEquals) {
      feature["value"] = f.value;
    }
    features.push_back(std::move(feature));
  }
  json encoding = {{"label", e.label},
                   {"positive", e.rule.positive ? json(*e.rule.positive) : json(nullptr)},
                   {"weight", e.weight.empty() ? json(nullptr) : json(e.weight)},
                   {"columns", std::move(columns)},
                   {"features", std::move(features)}};
  if (!e.missing.empty()) encoding["missing"] = e.missing;
  return encoding;
}

json SelectionJson(const SavedSelection& s) {
  json settings = json::array();
  for (const SavedSetting& setting : s.settings) {
    settings.push_back({{"setting", setting.setting},
                        {"fold_scores", setting.fold_scores},
                        {"fold_literals", setting.fold_literals}});
  }
  return {{"metric", s.metric},
          {"folds", s.folds},
          {"settings", std::move(settings)},
          {"chosen", s.chosen}};
}

SavedSelection SelectionOf(const json& j) {
  SavedSelection s{
      j.at("metric").get<std::string>(), j.at("folds").get<int>(), {}, j.at("chosen").get<int>()};
  for (const json& setting : j.at("settings")) {
    s.settings.push_back({setting.at("setting").get<std::string>(),
                          setting.at("fold_scores").get<std::vector<double>>(),
                          setting.at("fold_literals").get<std::vector<double>>()});
  }
  return s;
}

// The reading side throws on any mismatch; ParseModel turns that into an error.
void Require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

template <typename Enum, typename Namer>
Enum EnumOf(const std::string& text, std::initializer_list<Enum> values, Namer name,
            const std::string& what) {
  for (Enum v : values) {
    if (text == name(v)) return v;
  }
  throw std::invalid_argument("unknown " + what + " " + base::Quote(text));
}

data::Encoding EncodingOf(const json& j) {
  data::Encoding e;
  e.label = j.at("label").get<std::string>();
  if (!j.at("positive").is_null()) e.rule.positive = j.at("positive").get<std::string>();
  if (!j.at("weight").is_null()) e.weight = j.at("weight").get<std::string>();
  if (j.contains("missing")) e.missing = j.at("missing").get<std::vector<std::string>>();
  for (const json& c : j.at("columns")) {
    data::ColumnRecipe recipe;
    recipe.name = c.at("name").get<std::string>();
    recipe.kind = EnumOf(
        c.at("kind").get<std::string>(),
        {data::ColumnKind::kBinary, data::ColumnKind::kNumeric, data::ColumnKind::kCategorical},
        KindName, "column kind");
    if (c.contains("cuts")) recipe.cuts = c.at("cuts").get<std::vector<double>>();
    if (c.contains("categories")) {
      recipe.categories = c.at("categories").get<std::vector<std::string>>();
    }
    e.columns.push_back(std::move(recipe));
  }
  for (const json& f : j.at("features")) {
    const data::FeatureTest test = EnumOf(
        f.at("test").get<std::string>(),
        {data::FeatureTest::kOne, data::FeatureTest::kAtMost, data::FeatureTest::kAbove,
         data::FeatureTest::kEquals, data::FeatureTest::kZero, data::FeatureTest::kNotEquals},
        TestName, "feature test");
    const bool cut = test == data::FeatureTest::kAtMost || test == data::FeatureTest::kAbove;
    data::EncodedFeature feature = data::NewFeature(
        f.at("column").get<std::string>(), test, cut ? f.at("cut").get<double>() : 0,
        f.contains("value") ? f.at("value").get<std::string>() : "");
    Require(data::IsNameOf(feature, f.at("name").get<std::string>()),
            "feature " + base::Quote(f.at("name").get<std::string>()) +
                " does not match its test (" + base::Quote(feature.name) + ")");
    const bool listed = std::any_of(e.columns.begin(), e.columns.end(),
                                    [&](auto& c) { return c.name == feature.column; });
    Require(listed, "feature " + base::Quote(feature.name) + " reads column " +
                        base::Quote(feature.column) + ", which is not listed");
    e.features.push_back(std::move(feature));
  }
  return e;
}

SavedModel ModelOf(const json& doc) {
  Require(doc.is_object() && doc.value("format", "") == kFormatName,
          "not a model file (no \"format\": \"" + std::string(kFormatName) + "\")");
  const int version = doc.at("version").get<int>();
  Require(version == kModelFormatVersion, "model format version " + std::to_string(version) +
                                              " is not supported (this program reads version " +
                                              std::to_string(kModelFormatVersion) + ")");
  SavedModel m;
  m.program = doc.at("program").get<std::string>();
  for (const auto& [name, value] : doc.at("options").items()) {
    m.options.emplace_back(name, value.get<std::string>());
  }
  m.encoding = EncodingOf(doc.at("encoding"));
  const int numFeatures = static_cast<int>(m.encoding.features.size());
  for (const json& r : doc.at("rules")) {
    SavedRule rule{r.at("features").get<RuleItems>(), r.at("pos").get<double>(),
                   r.at("neg").get<double>()};
    for (int id : rule.items) {
      Require(id >= 0 && id < numFeatures,
              "rule " + std::to_string(m.rules.size()) + " names feature " + std::to_string(id) +
                  ", but the model has " + std::to_string(numFeatures) + " features");
    }
    m.rules.push_back(std::move(rule));
  }
  m.objective = NumberOf(doc.at("objective"));
  const json& t = doc.at("training");
  m.training = {t.at("true_positives").get<double>(), t.at("false_positives").get<double>(),
                t.at("false_negatives").get<double>(), t.at("true_negatives").get<double>()};
  if (doc.contains("selection")) m.selection = SelectionOf(doc.at("selection"));
  return m;
}

}  // namespace

std::vector<RuleItems> SavedModel::RuleItemsList() const {
  std::vector<RuleItems> items;
  for (const SavedRule& r : rules) items.push_back(r.items);
  return items;
}

int SavedModel::NumLiterals() const {
  int n = 0;
  for (const SavedRule& r : rules) n += static_cast<int>(r.items.size());
  return n;
}

std::string ModelJson(const SavedModel& m) {
  json options = json::object();
  for (const auto& [name, value] : m.options) options[name] = value;
  json rules = json::array();
  for (const SavedRule& r : m.rules) {
    json names = json::array();
    for (int id : r.items) names.push_back(m.encoding.features[id].name);
    rules.push_back({{"features", r.items},
                     {"names", std::move(names)},
                     {"pos", r.pos_weight},
                     {"neg", r.neg_weight}});
  }
  json doc;
  doc["format"] = kFormatName;
  doc["version"] = kModelFormatVersion;
  doc["program"] = m.program;
  doc["options"] = options;
  doc["encoding"] = EncodingJson(m.encoding);
  doc["rules"] = rules;
  doc["objective"] = Number(m.objective);
  doc["training"] = ConfusionJson(m.training);
  if (m.selection) doc["selection"] = SelectionJson(*m.selection);
  // Names come from the user's table and may not be UTF-8; JSON text must be.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

data::Result<SavedModel> ParseModel(std::string_view text) {
  try {
    return ModelOf(json::parse(text));
  } catch (const json::parse_error&) {
    return data::Error{"not a model file: the text is not JSON"};
  } catch (const std::exception& e) {
    return data::Error{"bad model file: " + std::string(e.what())};
  }
}

data::Result<SavedModel> LoadModel(const std::string& path) {
  data::Result<std::string> text = data::ReadInputText(path);
  if (!text.ok()) return text.error();
  data::Result<SavedModel> model = ParseModel(text.value());
  if (!model.ok()) return data::Error{path + ": " + model.error().text};
  return model;
}

}  // namespace model
