// The probe over the emulated machine's text memory, for tests that run a program in process.
#pragma once

#include "platform/pc/machine.h"
#include "support/screen.h"

namespace testing_support {

// Text memory as it is whenever the probe reads it: EXPECT_EQ(shown.text(24, 76, 2), "D:").
inline const text_screen shown{pc::machine().text};

}  // namespace testing_support
