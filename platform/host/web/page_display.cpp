// The page's display: the VGA screen on the page's canvas, keys from the browser, dropped files as
// drives, and waits that give the browser its event loop back (Asyncify unwinds the program's
// stack at page_sleep and rewinds it when the page wakes it), so a program waiting for a key
// costs no CPU. page.js is the other half: Module.page.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/host/web/web_keys.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/picture/picture.h"
#include "platform/picture/window_frame.h"

// Rows `first_row` to `first_row + rows` of a `width` x `height` RGBA picture at `rgba` (none: the
// canvas stays as it is). `phase`: bit 0 set when it shows what the visible blink phase shows, bit
// 1 when it shows the BIOS cursor.
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height, int first_row, int rows, int phase),
      { Module.page.show(HEAPU8, rgba, width, height, first_row, rows, (phase & 1) != 0, (phase & 2) != 0); });
EM_JS(void, page_bell, (), { Module.page.bell(); });
EM_JS(void, page_title, (const char* text), { Module.page.title(UTF8ToString(text)); });
EM_JS(void, page_ended, (int status, int by_itself), { Module.page.ended(status, by_itself != 0); });
// The next key pressed on the page: its KeyboardEvent.code into `code`, its modifier bits returned;
// -1 for none.
EM_JS(int, page_next_key, (char* code, int size), {
    var key = Module.page.nextKey();
    if (!key) return -1;
    stringToUTF8(key[0], code, size);
    return key[1];
});
// The next folder of dropped or picked files to show as a drive: its path into `dir`; 0 for none.
EM_JS(int, page_next_folder, (char* dir, int size), {
    var folder = Module.page.nextFolder();
    if (!folder) return 0;
    stringToUTF8(folder, dir, size);
    return 1;
});
// Gives the browser its event loop for at most `ms` milliseconds (negative: until a key or a drop).
// `for_key`: the program can do nothing until a key comes (the page's tests type then).
EM_JS(void, page_sleep, (double ms, int for_key),
      { Asyncify.handleSleep(function(wake) { Module.page.sleep(ms, for_key != 0, wake); }); });

namespace pc::host {
namespace {

namespace frames = window_frame;

// A program busy without waiting still lets the page draw and take keys this often.
constexpr int64_t busy_yield_ns = 15'000'000;

class page_display final : public backend {
public:
    explicit page_display(const vga_font& font) : font_(font) {}

    void present(const machine_state& m, int64_t now_ns) override { show(m, now_ns, false); }
    void poll_input(int64_t timeout_ns, bool blocking) override;
    int64_t next_redraw_ns() const override { return next_redraw_ns_; }
    void bell() override { page_bell(); }
    void set_title(const std::string& detail) override { page_title(detail.c_str()); }
    void close(const machine_state& m, const exit_info& how) override;

private:
    void show(const machine_state& m, int64_t now_ns, bool last);
    bool take_keys();
    void mount_folders();

    const vga_font& font_;
    frames::drawer drawer_;
    frames::frame shown_, scratch_;
    std::vector<uint32_t> rgba_;  // the shown frame in the canvas's byte order
    int64_t next_redraw_ns_ = std::numeric_limits<int64_t>::max();
    int64_t last_yield_ns_ = 0;
    char next_drive_ = 'D';  // C: is the gallery
};

// 0xFFRRGGBB to the bytes R, G, B, A of a little-endian word.
uint32_t canvas_pixel(uint32_t p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16; }

// `last`: the screen the page keeps when the program has ended, still as the visible phases show it.
void page_display::show(const machine_state& m, int64_t now_ns, bool last) {
    const bool blink_on = last || frames::blink_visible(now_ns);
    const bool cursor_on = last || frames::cursor_phase_visible(now_ns);
    drawer_.draw(m, font_, blink_on, cursor_on, scratch_);
    const bool as_visible = blink_on || is_graphics_mode(m) || !frames::has_blinking_cells(m);
    const bool cursor_shown = cursor_on && cursor_lines(m);
    const int phase = (as_visible ? 1 : 0) | (cursor_shown ? 2 : 0);
    next_redraw_ns_ = frames::next_toggle_ns(m, now_ns);
    const std::optional<frames::row_band> band = frames::changed_rows(shown_, scratch_);
    if (!band) {
        // The canvas is right as it is; the page still learns the blink phase it now stands for.
        page_show(nullptr, shown_.width, shown_.height, 0, 0, phase);
        return;
    }
    std::swap(shown_, scratch_);
    rgba_.resize(shown_.pixels.size());
    const size_t width = static_cast<size_t>(shown_.width);
    const size_t from = static_cast<size_t>(band->first) * width, to = from + static_cast<size_t>(band->count) * width;
    std::transform(shown_.pixels.begin() + static_cast<std::ptrdiff_t>(from),
                   shown_.pixels.begin() + static_cast<std::ptrdiff_t>(to),
                   rgba_.begin() + static_cast<std::ptrdiff_t>(from), canvas_pixel);
    page_show(reinterpret_cast<const uint8_t*>(rgba_.data()), shown_.width, shown_.height, band->first, band->count,
              phase);
}

void page_display::close(const machine_state& m, const exit_info& how) {
    show(m, clock::now_ns(), true);
    page_ended(how.status, how.by_itself);
}

bool page_display::take_keys() {
    bool got = false;
    std::array<char, 32> code{};
    for (int mods; (mods = page_next_key(code.data(), static_cast<int>(code.size()))) >= 0;) {
        const uint16_t word = web_keys::key_word(code.data(), web_keys::modifiers_of(mods));
        if (word != 0) {
            push_key(word);
            got = true;
        }
    }
    return got;
}

void page_display::mount_folders() {
    std::array<char, 64> dir{};
    while (page_next_folder(dir.data(), static_cast<int>(dir.size())) != 0) {
        if (next_drive_ > 'Z' || !mount_drive(next_drive_, dir.data())) continue;
        ++next_drive_;
    }
}

void page_display::poll_input(int64_t timeout_ns, bool blocking) {
    mount_folders();
    if (take_keys()) return;
    const int64_t now = clock::now_ns();
    if (timeout_ns <= 0) {
        if (now - last_yield_ns_ < busy_yield_ns) return;
        page_sleep(0, 0);
    } else {
        // Wake for the next blink, so that the pump can draw it.
        const int64_t until_redraw = next_redraw_ns_ == std::numeric_limits<int64_t>::max()
                                         ? next_redraw_ns_
                                         : std::max<int64_t>(0, next_redraw_ns_ - now);
        const int64_t wait_ns = std::min(timeout_ns, until_redraw);
        page_sleep(wait_ns == std::numeric_limits<int64_t>::max() ? -1.0 : static_cast<double>(wait_ns) / 1e6,
                   blocking ? 1 : 0);
    }
    last_yield_ns_ = clock::now_ns();
    mount_folders();
    take_keys();
}

}  // namespace

// The page has one display, its canvas: it stands where the terminal stands in a native build, as
// the display used when none is asked for.
std::unique_ptr<backend> make_terminal_backend(const options&, std::string& error) {
    const vga_font* font = load_vga_font(&error);
    if (!font) return nullptr;
    return std::make_unique<page_display>(*font);
}

std::unique_ptr<backend> make_window_backend(const options&, const program_info&, std::string& error) {
    error = "the page has no window display: its screen is the canvas";
    return nullptr;
}

}  // namespace pc::host
