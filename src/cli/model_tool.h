// rulemodel: applies a model file that a learning program wrote (-save) to new rows.
//
//   rulemodel predict -m MODEL [-d CSV] [-id COLUMN]   one line per row: row number (or the
//       cell of COLUMN), prediction (the label text when the model has a positive value),
//       rules
//   rulemodel eval -m MODEL [-d CSV] [-l LABEL] [-positive VALUE] [-o h|json|csv]
//       the scoring report, for people or programs
//   rulemodel show -m MODEL               the rules as tarvel and vemmet print them
//
// The rows may hold the raw columns of the training table (any order, extra columns
// ignored) or the features as 0/1 columns. -d defaults to standard input.
#pragma once

namespace cli {

// Returns the exit status: 0 after a help request or a written result, 1 for a bad model,
// bad rows or a failed write, 2 for a syntax error or an unknown subcommand.
int ModelToolMain(int argc, char** argv);

}  // namespace cli
