/*
 * Checks the table of output formats against the three places that use it: lookup by name, the
 * option parser and the help text. Looping over the table means that a new entry is tested without
 * a change here. The last test calls the writers themselves, with an empty model and a
 * recognisable document text.
 */
#include "cli/output_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "lattice/coverage.h"

namespace cli {
namespace {

using ::testing::HasSubstr;

// The option parser, the help and the run all read the one table: an entry complete in the
// table is complete everywhere.
TEST(OutputFormatTest, EveryEntryIsCompleteAndSelectedByItsName) {
  // Must stop the test when the table is empty, because the next line reads its first entry.
  ASSERT_FALSE(OutputFormats().empty());
  EXPECT_EQ(OutputFormats()[0].name, "h") << "the default of -o";
  for (const OutputFormat& format : OutputFormats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_FALSE(format.name.empty());
    EXPECT_FALSE(format.help.empty());
    EXPECT_NE(format.write, nullptr);
    // Compares addresses, not contents: the lookup has to return the table's own entry, and the
    // parsed options below must point to that same entry.
    EXPECT_EQ(OutputFormatNamed(format.name), &format);
    const std::vector<std::string_view> args = {"-l", "y", "-o", format.name};
    std::variant<Options, EarlyExit> read = ReadOptions<lattice::Coverage>(args, "prog");
    ASSERT_TRUE(std::holds_alternative<Options>(read)) << std::get<EarlyExit>(read).text;
    EXPECT_EQ(std::get<Options>(read).format, &format);
    EXPECT_THAT(OutputFormatsHelp(),
                HasSubstr(std::string(format.name) + ": " + std::string(format.help)));
  }
}

TEST(OutputFormatTest, AnUnknownNameIsRefused) {
  EXPECT_EQ(OutputFormatNamed("xml"), nullptr);
  const std::vector<std::string_view> args = {"-l", "y", "-o", "xml"};
  std::variant<Options, EarlyExit> read = ReadOptions<lattice::Coverage>(args, "prog");
  ASSERT_TRUE(std::holds_alternative<EarlyExit>(read));
  EXPECT_EQ(std::get<EarlyExit>(read).status, 1);
  EXPECT_THAT(std::get<EarlyExit>(read).text, HasSubstr("Unknown output format"));
}

// The model document is what -save writes; the other formats describe the rules.
TEST(OutputFormatTest, OnlyTheModelDocumentPrintsTheSavedFile) {
  // A default-constructed model, so each writer also has to cope with one that has not been filled
  // in.
  const model::SavedModel saved;
  for (const OutputFormat& format : OutputFormats()) {
    SCOPED_TRACE(std::string(format.name));
    if (format.is_model_file) {
      // The model file format returns the document unchanged, final newline included. The others
      // must not let the marker word doc through.
      EXPECT_EQ(format.write(saved, "{\"doc\": 1}\n"), "{\"doc\": 1}\n");
    } else {
      EXPECT_THAT(format.write(saved, "{\"doc\": 1}\n"), ::testing::Not(HasSubstr("doc")));
    }
  }
}

}  // namespace
}  // namespace cli
