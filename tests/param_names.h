#pragma once
// Readable names for parameterised tests. Left alone, gtest names each case by its index and
// prints its parameter as raw bytes, which change from build to build and cannot be picked with
// a filter. A case type gets `describe(const Case&)` beside it (and a PrintTo that prints the
// same words); `ByDescription` then names the cases of a suite after those words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace wmtest {

// Letters and digits as they are; every run of anything else becomes one '_'.
inline std::string testName(const std::string& words) {
    std::string out;
    for (unsigned char ch : words) {
        bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (keep) out += static_cast<char>(ch);
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "case" : out;
}

// A number as words that survive testName: 19.2 "19.2", -1000 "minus 1000".
inline std::string numberWords(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v));
    return (v < 0 ? "minus " : "") + std::string(buf);
}

struct ByDescription {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return testName(describe(info.param));
    }
};

}  // namespace wmtest
