// Scratch directories and file reading shared by the tests: each test gets a fresh directory
// of its own under the build tree, named after the test, left in place for a look afterwards.
//
//   const std::string dir = velmora_test::scratchDir("run");
//   EXPECT_NE(velmora_test::readText(dir + "/log.txt").find("..."), std::string::npos);
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora_test {

inline std::string scratchDir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "test_scratch" /
               (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The whole file, or the empty text when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace velmora_test
