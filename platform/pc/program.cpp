/*
 * Passes option lookups and title changes straight to hosting, keeping no state here.
 */
#include "platform/pc/program.h"

#include "platform/pc/hosting.h"

namespace pc {

const option_value* given_option(std::string_view name) { return hosting::option(name); }

void set_title(std::string_view detail) { hosting::title(detail); }

}  // namespace pc
