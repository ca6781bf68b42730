// marlview's file list window as a screen shows it: eight rows from row 10, each name in columns
// 7-18, the highlight bar (attribute 47h) from column 6.
#pragma once

#include <string>
#include <vector>

#include "support/screen.h"

namespace testing_support {

// The name on window row `r` (0-7), trailing blanks dropped.
std::string list_name(const text_screen& s, int r);
// The window row of the highlight bar, or -1 when there is none.
int list_bar(const text_screen& s);
// The names shown, top to bottom, blank rows left out.
std::vector<std::string> list_names(const text_screen& s);

}  // namespace testing_support
