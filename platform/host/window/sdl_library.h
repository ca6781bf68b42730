// libSDL2, loaded when a window is asked for, so that a terminal or headless run never loads it
// (nor the fifty libraries it brings). The build needs SDL2's headers only: the functions the window
// display calls are looked up by name into this table.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace pc::host::sdl_library {

// The library's name as the dynamic loader knows it (its soname), from Debian's libsdl2-2.0-0.
constexpr const char* default_file = "libSDL2-2.0.so.0";

// The SDL functions the window display calls, without the SDL_ prefix.
struct calls {
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
    decltype(&SDL_GetDesktopDisplayMode) GetDesktopDisplayMode = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_SetWindowMinimumSize) SetWindowMinimumSize = nullptr;
    decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
    decltype(&SDL_SetWindowSize) SetWindowSize = nullptr;
    decltype(&SDL_GetWindowPixelFormat) GetWindowPixelFormat = nullptr;
    decltype(&SDL_GetWindowFlags) GetWindowFlags = nullptr;
    decltype(&SDL_SetWindowFullscreen) SetWindowFullscreen = nullptr;
    decltype(&SDL_SetWindowTitle) SetWindowTitle = nullptr;
    decltype(&SDL_FlashWindow) FlashWindow = nullptr;
    decltype(&SDL_ShowCursor) ShowCursor = nullptr;
    decltype(&SDL_StopTextInput) StopTextInput = nullptr;
    decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
    decltype(&SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
    decltype(&SDL_RenderClear) RenderClear = nullptr;
    decltype(&SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&SDL_SetTextureBlendMode) SetTextureBlendMode = nullptr;
    decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_WaitEvent) WaitEvent = nullptr;
    decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
};

// libSDL2 (default_file), loaded on the first call and kept for the rest of the run: SDL's own
// threads and exit handlers outlive any window. nullptr when it cannot be loaded or lacks a
// function; `error` then says which and what to install. Later calls give the same answer.
const calls* load(std::string& error);

// The table from the library `file` (a soname or a path), loaded and kept; nullopt with `error`
// set as load() sets it.
std::optional<calls> load_from(const char* file, std::string& error);

}  // namespace pc::host::sdl_library
