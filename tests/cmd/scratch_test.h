// A test of the programs that writes its tables and models to a scratch folder of its own,
// made before each test and removed after it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace cmdtest {

// Base is ::testing::Test or a parameterised test.
template <typename Base = ::testing::Test>
class ScratchTest : public Base {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "scratchXXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes the text byte for byte to the file of that name and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

  std::string dir_;
};

}  // namespace cmdtest
