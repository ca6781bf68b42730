// Outside text (a file name, a path, an option as typed) made safe to print in a message: the
// terminal that shows the message must never take part of it as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `bytes` with every control character (C0, DEL and C1, the last also in its UTF-8 form) and
// every byte that is not part of well-formed UTF-8 shown as '?'. Line feeds are kept when
// `keep_newlines` is set (a program's error output), shown as '?' otherwise (a name).
std::string visible_text(std::string_view bytes, bool keep_newlines = false);

}  // namespace pc
