/*
 * Reports a missing prerequisite: GTEST_FAIL returns at once, so the skip is reached only when CI
 * is not exactly "true".
 */
#include "support/requirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_support {

bool on_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

void missing(std::string_view what) {
    if (on_ci()) GTEST_FAIL() << what << " (CI=true: every tool a test needs must be there)";
    GTEST_SKIP() << what;
}

}  // namespace testing_support
