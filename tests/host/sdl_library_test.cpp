// Loading libSDL2 by name: the real library fills the table; a missing or foreign one says why.
#if MARL_HAVE_SDL2

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/window/sdl_library.h"

namespace {

namespace sdl = pc::host::sdl_library;

TEST(SdlLibrary, TheInstalledLibraryFillsTheTableWithItsOwnFunctions) {
    std::string error;
    const sdl::calls* table = sdl::load(error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_TRUE(error.empty());
    // Functions of the library itself: a hint set through the table reads back through it.
    ASSERT_NE(table->SetHint, nullptr);
    EXPECT_EQ(table->SetHint("SDL_VIDEO_X11_NET_WM_PING", "0"), SDL_TRUE);
    ASSERT_NE(table->GetError, nullptr);
    EXPECT_NE(table->GetError(), nullptr);
    for (const void* f :
         {reinterpret_cast<const void*>(table->CreateWindow), reinterpret_cast<const void*>(table->WaitEventTimeout),
          reinterpret_cast<const void*>(table->FlashWindow)})
        EXPECT_NE(f, nullptr);
    // Loaded once: a second call gives the same table.
    EXPECT_EQ(sdl::load(error), table);
}

TEST(SdlLibrary, AMissingOrForeignLibraryIsRefusedWithTheReason) {
    struct refusal {
        const char* file;
        std::vector<std::string> message_parts;
    };
    const refusal cases[] = {
        {"libSDL2-no-such-version.so.9",
         {"needs SDL2", "libSDL2-no-such-version.so.9", "install the libsdl2-2.0-0 package", "--display=terminal"}},
        {"/nonexistent/libSDL2-2.0.so.0", {"needs SDL2", "/nonexistent/libSDL2-2.0.so.0"}},
        // A library that loads but is not SDL: the first function looked up is named.
        {"libz.so.1", {"SDL 2.0.16 or later", "libz.so.1 has no SDL_GetError"}},
    };
    for (const refusal& c : cases) {
        std::string error;
        EXPECT_FALSE(sdl::load_from(c.file, error).has_value()) << c.file;
        for (const std::string& part : c.message_parts) EXPECT_NE(error.find(part), std::string::npos) << error;
    }
}

}  // namespace

#endif  // MARL_HAVE_SDL2
