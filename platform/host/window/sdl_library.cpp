/*
 * Binds SDL2 at run time: the library is opened by name, each function the table lists is looked
 * up in it, and the caller gets either a complete table or an error text. load_from does one such
 * attempt for a given file, with fill and resolve doing the lookups. load wraps it for the default
 * file and remembers the outcome, success or failure, for the whole process.
 */
#include "platform/host/window/sdl_library.h"

#include <dlfcn.h>

namespace pc::host::sdl_library {
namespace {

// Looks `name` up in `library` into `slot`; the first name not found is kept in `missing`.
template <class function>
void resolve(void* library, const char* name, function& slot, std::string& missing) {
    // The cast takes its type from the slot, so the compiler cannot notice a name paired with the
    // wrong member; the two must match in every call in fill.
    slot = reinterpret_cast<function>(::dlsym(library, name));
    if (!slot && missing.empty()) missing = name;
}

// Every function of the table; the name of the first one the library lacks, or "".
std::string fill(void* l, calls& c) {
    std::string missing;
    resolve(l, "SDL_GetError", c.GetError, missing);
    resolve(l, "SDL_SetHint", c.SetHint, missing);
    resolve(l, "SDL_InitSubSystem", c.InitSubSystem, missing);
    resolve(l, "SDL_GetCurrentVideoDriver", c.GetCurrentVideoDriver, missing);
    resolve(l, "SDL_QuitSubSystem", c.QuitSubSystem, missing);
    resolve(l, "SDL_Quit", c.Quit, missing);
    resolve(l, "SDL_GetDisplayUsableBounds", c.GetDisplayUsableBounds, missing);
    resolve(l, "SDL_GetDesktopDisplayMode", c.GetDesktopDisplayMode, missing);
    resolve(l, "SDL_CreateWindow", c.CreateWindow, missing);
    resolve(l, "SDL_DestroyWindow", c.DestroyWindow, missing);
    resolve(l, "SDL_SetWindowMinimumSize", c.SetWindowMinimumSize, missing);
    resolve(l, "SDL_GetWindowSize", c.GetWindowSize, missing);
    resolve(l, "SDL_SetWindowSize", c.SetWindowSize, missing);
    resolve(l, "SDL_GetWindowPixelFormat", c.GetWindowPixelFormat, missing);
    resolve(l, "SDL_GetWindowFlags", c.GetWindowFlags, missing);
    resolve(l, "SDL_SetWindowFullscreen", c.SetWindowFullscreen, missing);
    resolve(l, "SDL_SetWindowTitle", c.SetWindowTitle, missing);
    // SDL gained this function in 2.0.16, the version that load_from's message asks for.
    resolve(l, "SDL_FlashWindow", c.FlashWindow, missing);
    resolve(l, "SDL_ShowCursor", c.ShowCursor, missing);
    resolve(l, "SDL_StopTextInput", c.StopTextInput, missing);
    resolve(l, "SDL_CreateRenderer", c.CreateRenderer, missing);
    resolve(l, "SDL_DestroyRenderer", c.DestroyRenderer, missing);
    resolve(l, "SDL_GetRendererOutputSize", c.GetRendererOutputSize, missing);
    resolve(l, "SDL_SetRenderDrawColor", c.SetRenderDrawColor, missing);
    resolve(l, "SDL_RenderClear", c.RenderClear, missing);
    resolve(l, "SDL_RenderCopy", c.RenderCopy, missing);
    resolve(l, "SDL_RenderPresent", c.RenderPresent, missing);
    resolve(l, "SDL_CreateTexture", c.CreateTexture, missing);
    resolve(l, "SDL_DestroyTexture", c.DestroyTexture, missing);
    resolve(l, "SDL_SetTextureBlendMode", c.SetTextureBlendMode, missing);
    resolve(l, "SDL_UpdateTexture", c.UpdateTexture, missing);
    resolve(l, "SDL_PollEvent", c.PollEvent, missing);
    resolve(l, "SDL_WaitEvent", c.WaitEvent, missing);
    resolve(l, "SDL_WaitEventTimeout", c.WaitEventTimeout, missing);
    return missing;
}

}  // namespace

std::optional<calls> load_from(const char* file, std::string& error) {
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, instead of at a
    // later call; RTLD_LOCAL keeps SDL's symbols out of the lookups of libraries loaded
    // afterwards.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = std::string("the window display needs SDL2, which cannot be loaded (") + (why ? why : file) +
                "); install the libsdl2-2.0-0 package, or use --display=terminal";
        return std::nullopt;
    }
    calls table;
    const std::string missing = fill(library, table);
    // One absent function rejects the whole table, so callers need not test single pointers for
    // null.
    if (!missing.empty()) {
        ::dlclose(library);
        error = std::string("the window display needs SDL 2.0.16 or later: ") + file + " has no " + missing;
        return std::nullopt;
    }
    // The handle is dropped without dlclose: the pointers in the table are valid only while the
    // library stays mapped.
    return table;
}

const calls* load(std::string& error) {
    static std::string why;
    // Runs once, even if it fails; the text stays in the static string so that later callers
    // receive it too.
    static const std::optional<calls> table = load_from(default_file, why);
    if (!table) error = why;
    return table ? &*table : nullptr;
}

}  // namespace pc::host::sdl_library
