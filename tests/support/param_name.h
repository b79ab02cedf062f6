// Names of parameterised cases that read well and stay the same from build to build: a case is
// named by what its PrintTo prints, each run of characters a test name may not hold becoming
// one '_' ("wait -5" gives wait_5). A case type without PrintTo would print its raw bytes.
//
//   INSTANTIATE_TEST_SUITE_P(All, ScriptErrors, ::testing::ValuesIn(CASES),
//                            velmora_test::PrintedName());
#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace velmora_test {

inline std::string testName(std::string_view text) {
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            name.push_back(static_cast<char>(c));
        else if (!name.empty() && name.back() != '_')
            name.push_back('_');
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

struct PrintedName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return testName(::testing::PrintToString(info.param));
    }
};

} // namespace velmora_test
