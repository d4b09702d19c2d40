// A fixture for tests whose child records the SIGTERM it receives in a file
// of a folder of the test's own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

class TermRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelba-term-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    record_ = folder_ + "/record";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // What the child has written so far.
  std::string recorded() const {
    std::ifstream in(record_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string folder_, record_;
};
