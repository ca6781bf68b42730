// The window's title: "PROGRAM - FILE", made safe to hand to the desktop.
#pragma once

#include <string>

namespace pc::host::window_title {

// Titles longer than this many bytes of the file name are cut; a title bar shows no more.
constexpr size_t max_detail_bytes = 200;

// "marlview" alone, or "marlview - FILE". The name comes from the program: a host file name in
// UTF-8 is kept as it is; anything else (a DOS name's CP437 bytes, damaged UTF-8) is read as
// CP437. Control characters never reach the desktop: they show as their CP437 glyphs.
std::string text(const std::string& program, const std::string& detail);

}  // namespace pc::host::window_title
