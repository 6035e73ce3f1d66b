// Reading what the programs print and the tables they read, independently of the code under
// test: a plain reading of a 0/1 CSV and of the rule lines of format h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace cmdtest {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------------------
// An independent reading of the input: plain comma-separated 0/1 values, comment and empty
// lines skipped, rows labelled neither 0 nor 1 ignored.

struct Table {
  std::vector<std::string> names;       // feature names, label column left out
  std::vector<std::vector<bool>> rows;  // feature values per labelled row
  std::vector<bool> positive;           // label per labelled row
  int num_pos = 0, num_neg = 0;
};

inline std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

inline Table ReadTable(const std::string& path, const std::string& label) {
  Table t;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> header;
  size_t label_at = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitCommas(line);
    if (header.empty()) {
      header = fields;
      label_at = std::find(header.begin(), header.end(), label) - header.begin();
      EXPECT_LT(label_at, header.size()) << path;
      for (size_t c = 0; c < header.size(); ++c) {
        if (c != label_at) t.names.push_back(header[c]);
      }
      continue;
    }
    EXPECT_EQ(fields.size(), header.size()) << path;
    if (fields[label_at] != "0" && fields[label_at] != "1") continue;
    std::vector<bool> row;
    for (size_t c = 0; c < fields.size(); ++c) {
      if (c != label_at) row.push_back(fields[c] == "1");
    }
    t.rows.push_back(row);
    t.positive.push_back(fields[label_at] == "1");
    (fields[label_at] == "1" ? t.num_pos : t.num_neg)++;
  }
  return t;
}

// ---------------------------------------------------------------------------------------
// Reading the result lines.

struct PrintedRule {
  std::vector<int> itemset;
  double pos = 0, neg = 0;
  std::string names;
};

struct Printed {
  std::vector<PrintedRule> rules;
  double obj = 0;
};

inline std::vector<int> ParseIds(const std::string& text) {
  std::vector<int> ids;
  std::istringstream in(text);
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

inline double ParseNumber(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(!text.empty() && *end == '\0') << "not a number: '" << text << "'";
  return v;
}

// Format h; every line must be a rule line numbered in order, the last one the objective line.
inline Printed ParseFormatH(const std::string& out) {
  static const std::regex kRule(
      R"(Rule (\d+): \[([0-9 ]*)\] \[#pos=([^ ]+) #neg=([^ \]]+)\] <=> (.*))");
  static const std::regex kObj(R"(Obj: (\S+))");
  Printed p;
  std::vector<std::string> lines = Lines(out);
  EXPECT_FALSE(lines.empty());
  EXPECT_TRUE(out.empty() || out.back() == '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (i + 1 == lines.size()) {
      EXPECT_TRUE(std::regex_match(lines[i], m, kObj)) << "objective line: " << lines[i];
      if (!m.empty()) p.obj = ParseNumber(m[1]);
      continue;
    }
    if (!std::regex_match(lines[i], m, kRule)) {
      ADD_FAILURE() << "not a rule line: " << lines[i];
      continue;
    }
    EXPECT_EQ(std::stoul(m[1]), i) << lines[i];
    p.rules.push_back({ParseIds(m[2]), ParseNumber(m[3]), ParseNumber(m[4]), m[5]});
  }
  return p;
}

// ---------------------------------------------------------------------------------------
// The shared datasets.

inline std::vector<std::string> SharedTrainSets() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(SHARED_DATA_DIR, ec)) {
    const std::string file = entry.path().filename().string();
    const std::string suffix = ".train.csv";
    if (file.size() > suffix.size() && file.ends_with(suffix)) {
      names.push_back(file.substr(0, file.size() - suffix.size()));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cmdtest
