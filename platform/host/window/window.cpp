// The window display: the emulated screen in an SDL2 window, host keys as BIOS key words.
// SDL is called through the table of sdl_library.h, loaded when the first window opens.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/host/window/sdl_library.h"
#include "platform/host/window/window_geometry.h"
#include "platform/host/window/window_keys.h"
#include "platform/host/window/window_title.h"
#include "platform/host/window/window_x_errors.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/picture/picture.h"
#include "platform/picture/window_frame.h"

namespace pc::host {
namespace {

namespace geo = window_geometry;
using window_frame::frame;

// The loaded library's functions; set before the first SDL object is made.
const sdl_library::calls* sdl = nullptr;

struct sdl_deleter {
    void operator()(SDL_Window* w) const { sdl->DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { sdl->DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { sdl->DestroyTexture(t); }
};
template <class T>
using sdl_ptr = std::unique_ptr<T, sdl_deleter>;

// Set once the process is ending through exit(): Xlib ends it so when the X server goes away,
// from inside an SDL call. SDL must not be called after that, as every call would meet the lost
// server and end the process once more (or spin on it) instead of letting it end.
bool process_exiting = false;
void note_process_exit() { process_exiting = true; }

// Ctrl+C, a quit (SDL turns SIGINT and SIGTERM into one) and a closed window end the run as SIGINT would.
constexpr int interrupted = exit_status::by_signal(SIGINT);

window_keys::modifiers modifiers_of(uint16_t mod) {
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & (KMOD_ALT | KMOD_MODE)) != 0, (mod & KMOD_NUM) != 0,
            (mod & KMOD_CAPS) != 0};
}

// One picture of the machine, kept in a streaming texture of its own size.
struct picture_slot {
    geo::extent size;
    sdl_ptr<SDL_Texture> texture;
    frame shown;  // what the texture holds
};

class window_backend final : public backend {
public:
    ~window_backend() override { shut_down(); }
    bool open(const options& o, const program_info& info, std::string& error);

    void present(const machine_state& m, int64_t now_ns) override;
    void poll_input(int64_t timeout_ns, bool blocking) override;
    int64_t next_redraw_ns() const override { return next_redraw_ns_; }
    void bell() override;
    void set_title(const std::string& detail) override;
    void close(const machine_state& m, const exit_info& how) override;

private:
    bool make_textures(std::string& error);
    bool make_texture(picture_slot& slot, std::string& error);
    picture_slot* slot_for(const machine_state& m);
    void upload(picture_slot& slot, const window_frame::row_band& band);
    void redraw();
    // Handle one event; true when it put a key in the buffer.
    bool handle(const SDL_Event& e);
    bool handle_key(const SDL_KeyboardEvent& k);
    void toggle_full_screen();
    void shut_down();

    std::string program_;
    bool aspect_ = false;
    bool sdl_started_ = false;
    const vga_font* font_ = nullptr;
    sdl_ptr<SDL_Window> window_;
    sdl_ptr<SDL_Renderer> renderer_;
    picture_slot text_{geo::text_picture, nullptr, {}};
    picture_slot text9_{geo::text9_picture, nullptr, {}};  // 9-dot cells
    picture_slot vga_{geo::vga_picture, nullptr, {}};
    picture_slot vesa_{{0, 0}, nullptr, {}};  // a VESA mode: its texture is made at the mode's size
    picture_slot* current_ = &text_;
    window_frame::drawer drawer_;
    frame scratch_;  // the frame being drawn, swapped with the slot's when it changed
    int64_t next_redraw_ns_ = std::numeric_limits<int64_t>::max();
};

geo::extent desktop_space() {
    SDL_Rect usable{};
    if (sdl->GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) return {usable.w, usable.h};
    SDL_DisplayMode mode{};
    if (sdl->GetDesktopDisplayMode(0, &mode) == 0) return {mode.w, mode.h};
    return {0, 0};  // unknown: the smallest opening scale
}

// With no display to reach, SDL falls back to a driver that shows nothing, and the run would go
// on unseen, waiting for keys that cannot come. Such a driver is used only when asked for by name.
namespace {
bool draws_nowhere_unasked(const char* driver) {
    const std::string_view name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || name != asked;
}
}  // namespace

bool window_backend::open(const options& o, const program_info& info, std::string& error) {
    program_ = info.name;
    aspect_ = o.aspect;
    sdl = sdl_library::load(error);
    if (!sdl) return false;
    // Registered after the host's backend holder exists, so it runs before that is destroyed.
    static const bool exit_noted = std::atexit(note_process_exit) == 0;
    (void)exit_noted;
    std::string font_error;
    font_ = load_vga_font(&font_error);
    if (!font_) {
        error = "cannot draw text in a window: " + font_error;
        return false;
    }
    // Pixels stay square blocks when scaled. SDL turns SIGINT and SIGTERM into a quit event
    // (where nothing else handles them), so a signal ends the run in order, as closing does.
    sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_x_errors::install();
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + sdl->GetError();
        return false;
    }
    sdl_started_ = true;
    if (draws_nowhere_unasked(sdl->GetCurrentVideoDriver())) {
        error = "cannot open a window: there is no display to show it on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    const int scale = geo::opening_scale(o.scale, desktop_space(), aspect_);
    const geo::extent size = geo::scaled(geo::text_picture, scale, aspect_);
    window_.reset(sdl->CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                    SDL_WINDOW_RESIZABLE));
    if (!window_) {
        error = std::string("cannot open a window: ") + sdl->GetError();
        return false;
    }
    const geo::extent smallest = geo::scaled(geo::text_picture, 1, aspect_);
    sdl->SetWindowMinimumSize(window_.get(), smallest.w, smallest.h);
    renderer_.reset(sdl->CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
        error = std::string("cannot draw in the window: ") + sdl->GetError();
        return false;
    }
    // Typed text is read from the scancodes; no input method gets in the way.
    sdl->StopTextInput();
    return make_textures(error);
}

// The texture format: the window's own where it is a 32-bit RGB one (our 0xFFRRGGBB pixels suit
// both), so that the software renderer copies pixels without converting each one.
uint32_t texture_format(SDL_Window* window) {
    const uint32_t f = sdl->GetWindowPixelFormat(window);
    return f == SDL_PIXELFORMAT_RGB888 ? f : uint32_t{SDL_PIXELFORMAT_ARGB8888};
}

bool window_backend::make_texture(picture_slot& slot, std::string& error) {
    slot.texture.reset(sdl->CreateTexture(renderer_.get(), texture_format(window_.get()), SDL_TEXTUREACCESS_STREAMING,
                                          slot.size.w, slot.size.h));
    if (!slot.texture) {
        error = std::string("cannot draw in the window: ") + sdl->GetError();
        return false;
    }
    sdl->SetTextureBlendMode(slot.texture.get(), SDL_BLENDMODE_NONE);
    slot.shown = {};  // the texture is new: everything must be uploaded again
    return true;
}

bool window_backend::make_textures(std::string& error) {
    for (picture_slot* slot : {&text_, &text9_, &vga_})
        if (!make_texture(*slot, error)) return false;
    return vesa_.size.w == 0 || make_texture(vesa_, error);
}

// The slot of the machine's mode; a VESA mode of another size than the last gets a texture of its own size.
picture_slot* window_backend::slot_for(const machine_state& m) {
    if (m.video_mode == mode_13h) return &vga_;
    const std::optional<graphics_screen> g = graphics_of(m);
    if (!g) return m.look.char_width == 9 ? &text9_ : &text_;
    if (vesa_.size != geo::extent{g->width, g->height} || !vesa_.texture) {
        vesa_.size = {g->width, g->height};
        std::string error;
        if (!make_texture(vesa_, error)) vesa_.shown = {};
    }
    return &vesa_;
}

void window_backend::upload(picture_slot& slot, const window_frame::row_band& band) {
    const SDL_Rect rows{0, band.first, slot.shown.width, band.count};
    const uint32_t* first = slot.shown.pixels.data() + static_cast<size_t>(band.first) * slot.shown.width;
    sdl->UpdateTexture(slot.texture.get(), &rows, first, slot.shown.width * static_cast<int>(sizeof(uint32_t)));
}

void window_backend::redraw() {
    SDL_Renderer* r = renderer_.get();
    int w = 0, h = 0;
    sdl->GetRendererOutputSize(r, &w, &h);
    // A VESA picture larger than the window is made smaller to fit; the others keep a whole scale.
    const geo::area at = current_ == &vesa_ ? geo::fitted_placement(current_->size, {w, h}, aspect_)
                                            : geo::placement(current_->size, {w, h}, aspect_);
    const bool picture = !current_->shown.pixels.empty() && current_->texture;
    // The black around the picture; none to clear when it fills the window, as it usually does.
    if (!picture || at.x > 0 || at.y > 0 || at.w < w || at.h < h) {
        sdl->SetRenderDrawColor(r, 0, 0, 0, 255);
        sdl->RenderClear(r);
    }
    if (picture) {
        const SDL_Rect dst{at.x, at.y, at.w, at.h};
        sdl->RenderCopy(r, current_->texture.get(), nullptr, &dst);
    }
    sdl->RenderPresent(r);
}

void window_backend::present(const machine_state& m, int64_t now_ns) {
    picture_slot* slot = slot_for(m);
    drawer_.draw(m, *font_, window_frame::blink_visible(now_ns), window_frame::cursor_phase_visible(now_ns), scratch_);
    const std::optional<window_frame::row_band> band = window_frame::changed_rows(slot->shown, scratch_);
    const bool switched = slot != current_;
    current_ = slot;
    if (band) {
        std::swap(slot->shown, scratch_);
        if (slot->texture) upload(*slot, *band);
    }
    if (band || switched) redraw();
    next_redraw_ns_ = window_frame::next_toggle_ns(m, now_ns);
}

void window_backend::toggle_full_screen() {
    const bool full = (sdl->GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl->SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    sdl->ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    redraw();
}

bool window_backend::handle_key(const SDL_KeyboardEvent& k) {
    const window_keys::modifiers mods = modifiers_of(k.keysym.mod);
    switch (window_keys::action_for(k.keysym.scancode, mods)) {
    case window_keys::host_action::toggle_full_screen:
        if (!k.repeat) toggle_full_screen();
        return false;
    case window_keys::host_action::interrupt: throw program_exit{interrupted, false};
    case window_keys::host_action::none: break;
    }
    const uint16_t word = window_keys::key_word(k.keysym.scancode, mods);
    if (word == 0) return false;
    push_key(word);
    return true;
}

bool window_backend::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: throw program_exit{interrupted, false};
    case SDL_KEYDOWN: return handle_key(e.key);
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw program_exit{interrupted, false};
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redraw();
        return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: {
        // The textures may be gone: make them again and upload what each showed.
        frame text = std::move(text_.shown), text9 = std::move(text9_.shown), vga = std::move(vga_.shown),
              vesa = std::move(vesa_.shown);
        std::string error;
        if (!make_textures(error)) return false;
        text_.shown = std::move(text);
        text9_.shown = std::move(text9);
        vga_.shown = std::move(vga);
        vesa_.shown = std::move(vesa);
        for (picture_slot* slot : {&text_, &text9_, &vga_, &vesa_})
            if (!slot->shown.pixels.empty()) upload(*slot, {0, slot->shown.height});
        redraw();
        return false;
    }
    default: return false;
    }
}

void window_backend::poll_input(int64_t timeout_ns, bool /*blocking*/) {
    bool got_key = false;
    SDL_Event e;
    while (sdl->PollEvent(&e)) got_key |= handle(e);
    if (got_key || timeout_ns <= 0) return;
    // Wait no longer than the next blink, so that the pump can draw it. The host's clock may be a
    // virtual one, so the wait itself is timed on the steady clock.
    const int64_t until_redraw = next_redraw_ns_ == std::numeric_limits<int64_t>::max()
                                     ? next_redraw_ns_
                                     : std::max<int64_t>(0, next_redraw_ns_ - clock::now_ns());
    const int64_t wait_ns = std::min(timeout_ns, until_redraw);
    using steady = std::chrono::steady_clock;
    const bool forever = wait_ns == std::numeric_limits<int64_t>::max();
    const steady::time_point deadline = steady::now() + std::chrono::nanoseconds(forever ? 0 : wait_ns);
    for (;;) {
        int wait_ms = -1;
        if (!forever) {
            const int64_t left_ns = (deadline - steady::now()).count();
            if (left_ns <= 0) return;
            // Rounded up: a wait of 0 ms would only look, and the loop would spin until the deadline.
            wait_ms = static_cast<int>(std::min<int64_t>((left_ns + 999'999) / 1'000'000, 1 << 30));
        }
        const int got = wait_ms < 0 ? sdl->WaitEvent(&e) : sdl->WaitEventTimeout(&e, wait_ms);
        if (!got) {
            if (forever) return;  // an error of the event queue: give the pump back its turn
            continue;
        }
        got_key |= handle(e);
        while (sdl->PollEvent(&e)) got_key |= handle(e);
        if (got_key) return;
    }
}

void window_backend::bell() {
    // SDL has no beep; ask the desktop, quietly, to draw attention to the window.
    if (window_) sdl->FlashWindow(window_.get(), SDL_FLASH_BRIEFLY);
}

void window_backend::set_title(const std::string& detail) {
    if (window_) sdl->SetWindowTitle(window_.get(), window_title::text(program_, detail).c_str());
}

void window_backend::close(const machine_state&, const exit_info&) { shut_down(); }

void window_backend::shut_down() {
    if (process_exiting) {
        // Leave everything to the end of the process; the pointers must not call SDL.
        for (picture_slot* slot : {&text_, &text9_, &vga_, &vesa_}) static_cast<void>(slot->texture.release());
        static_cast<void>(renderer_.release());
        static_cast<void>(window_.release());
        return;
    }
    text_.texture.reset();
    text9_.texture.reset();
    vga_.texture.reset();
    vesa_.texture.reset();
    renderer_.reset();
    window_.reset();
    if (sdl_started_) {
        sdl->QuitSubSystem(SDL_INIT_VIDEO);
        sdl->Quit();
        sdl_started_ = false;
    }
}

}  // namespace

std::unique_ptr<backend> make_window_backend(const options& o, const program_info& info, std::string& error) {
    auto b = std::make_unique<window_backend>();
    if (!b->open(o, info, error)) return nullptr;
    return b;
}

}  // namespace pc::host
