// -save: the model file is replaced whole or left as it was, and a path where no file can be
// made stops the run before it loads or learns anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Outcome;
using cmdtest::ReadFile;
using cmdtest::RunProgram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);
const std::string kSmall = TEST_DATA_DIR "/cli/small.csv";

class ModelSaveTest : public cmdtest::ScratchTest<> {
 protected:
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }
};

// Under a file size limit smaller than the model the write fails: the previous model stays
// whole and no temporary file is left (the file used to be truncated, then the program
// killed by SIGXFSZ).
TEST_F(ModelSaveTest, AFailedSaveKeepsThePreviousModel) {
  const std::string model = Path("m.json");
  std::ofstream(model) << "previous model\n";
  // 1 KB: less than the model; standard error goes through a pipe, which has no such limit.
  Outcome run = RunProgram(
      "/bin/bash",
      {"-c", "ulimit -f 1 && \"$0\" \"$@\" 2>&1 >/dev/null | tail -n 1; exit ${PIPESTATUS[0]}",
       TARVEL_BIN, "-d", kSmall, "-l", "label", "-save", model},
      kTimeout);
  EXPECT_EQ(run.status, 1) << "153: ended by SIGXFSZ";
  EXPECT_THAT(run.out, HasSubstr("error writing " + model + ": File too large"));
  EXPECT_EQ(ReadFile(model), "previous model\n");
  EXPECT_THAT(Files(), ElementsAre("m.json"));

  Outcome saved = RunProgram(TARVEL_BIN, {"-d", kSmall, "-l", "label", "-save", model}, kTimeout);
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_THAT(ReadFile(model), HasSubstr("\"format\": \"rule-set-model\""));
  EXPECT_THAT(Files(), ElementsAre("m.json"));
}

// The file a symbolic link points to is replaced and the link kept; a device is written to,
// not replaced.
TEST_F(ModelSaveTest, ALinkIsKeptAndADeviceWrittenInPlace) {
  std::ofstream(Path("real.json")) << "previous model\n";
  std::filesystem::create_symlink("real.json", Path("link.json"));
  Outcome via_link =
      RunProgram(TARVEL_BIN, {"-d", kSmall, "-l", "label", "-save", Path("link.json")}, kTimeout);
  ASSERT_EQ(via_link.status, 0) << via_link.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.json")));
  EXPECT_THAT(ReadFile(Path("real.json")), HasSubstr("\"format\": \"rule-set-model\""));

  Outcome device =
      RunProgram(TARVEL_BIN, {"-d", kSmall, "-l", "label", "-save", "/dev/null"}, kTimeout);
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Every output path is checked before the table is read: a -report that could not be
// written used to fail after the learning, once -save had already replaced the model.
TEST_F(ModelSaveTest, APathWhereNoFileCanBeMadeStopsBeforeLoading) {
  const std::string missing = Path("missing/m.json");
  const std::string too_long = Path(std::string(256, 'r'));
  std::filesystem::create_directory(Path("dir.json"));
  const std::string model = Path("m.json");
  std::ofstream(model) << "previous model\n";
  struct Case {
    std::vector<std::string> outputs;
    std::string want;
  } cases[] = {
      {{"-save", missing},
       "cannot write " + missing + ": " + Path("missing") + ": No such file or directory"},
      {{"-save", Path("dir.json")}, "cannot write " + Path("dir.json") + ": Is a directory"},
      {{"-save", too_long}, "cannot write " + too_long + ": File name too long"},
      {{"-save", model, "-test", kSmall, "-report", missing},
       "cannot write " + missing + ": " + Path("missing") + ": No such file or directory"},
      {{"-save", model, "-test", kSmall, "-report", too_long},
       "cannot write " + too_long + ": File name too long"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", kSmall, "-l", "label"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    Outcome run = RunProgram(TARVEL_BIN, args, kTimeout);
    EXPECT_EQ(run.status, 1) << c.want;
    EXPECT_THAT(run.err, HasSubstr(c.want));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "nothing learnt: " << run.err;
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_EQ(ReadFile(model), "previous model\n") << c.want;
  }
  EXPECT_THAT(Files(), ::testing::UnorderedElementsAre("dir.json", "m.json"));
}

// A dangling symbolic link is kept and the file it names made (it used to become a regular
// file); a model's permission bits are kept.
TEST_F(ModelSaveTest, ADanglingLinkAndTheModeAreKept) {
  std::filesystem::create_symlink("made.json", Path("link.json"));
  Outcome run =
      RunProgram(TARVEL_BIN, {"-d", kSmall, "-l", "label", "-save", Path("link.json")}, kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.json")));
  EXPECT_THAT(ReadFile(Path("made.json")), HasSubstr("\"format\": \"rule-set-model\""));

  std::filesystem::permissions(
      Path("made.json"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  run = RunProgram(TARVEL_BIN, {"-d", kSmall, "-l", "label", "-k", "1", "-save", Path("made.json")},
                   kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::filesystem::status(Path("made.json")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_THAT(ReadFile(Path("made.json")), HasSubstr("\"k\": \"1\""));
}

}  // namespace
