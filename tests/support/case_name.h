// Readable, stable test names for parameterised cases that carry a `name` text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// "detaches itself" -> "detaches_itself"; gtest accepts only letters, digits and '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
