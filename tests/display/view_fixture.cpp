/*
 * Runs a display function on a headless machine, keeps a copy of each screen that differs from the
 * last, and reads scroll positions back out of the copies. The look callback drives record(), so a
 * screen that stands still for many looks gives one shot, timed at its first look. positions()
 * depends on the text numbered_lines() writes, since it finds the place by the number on row 1.
 */
#include "view_fixture.h"

#include <cstdio>

#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"

namespace display_tests {
namespace {

// Adds the screen as it is now to `shots` unless it is the same as the last one there.
void record(std::vector<snapshot>& shots) {
    const pc::machine_state& m = pc::machine();
    snapshot s;
    s.at_ns = pc::clock::now_ns();
    s.mode = m.video_mode;
    s.cursor_shape = m.cursor_shape;
    s.text = m.text;
    s.rows = pc::screen_rows(m);
    if (m.video_mode == pc::mode_13h) s.vga.assign(m.vga.begin(), m.vga.end());
    s.dac = m.dac;
    s.font = m.font;
    s.look = m.look;
    if (!shots.empty()) {
        const snapshot& last = shots.back();
        // The time is left out of the comparison, or each look would add a shot. Outside mode 13h
        // vga is empty on both sides and decides nothing.
        if (last.mode == s.mode && last.cursor_shape == s.cursor_shape && last.rows == s.rows && last.text == s.text &&
            last.vga == s.vga && last.dac == s.dac && last.font.generation == s.font.generation &&
            last.font.map_select == s.font.map_select && last.look == s.look)
            return;
    }
    shots.push_back(std::move(s));
}

}  // namespace

view_run run_view(std::string_view keys, const std::string& host_file, const std::function<void(const char*)>& body) {
    view_run run;
    pc::headless_settings watched;
    // Wherever a display would be shown the screen.
    watched.on_look = [&] { record(run.shots); };
    watched.on_title = [&](std::string_view title) { run.titles.emplace_back(title); };
    run.status = pc::run_headless(
        keys,
        [&] {
            // The path is made inside the run, on the machine that body uses.
            const std::string path = pc::dos_path_of(host_file);
            body(path.c_str());
            return 0;
        },
        watched);
    record(run.shots);  // the end, however the run ended
    return run;
}

std::string numbered_lines(int lines) {
    std::string s;
    char line[32];
    for (int i = 1; i <= lines; ++i) {
        std::snprintf(line, sizeof line, "Line %03d\n", i);
        s += line;
    }
    return s;
}

int top_number(const snapshot& s) {
    int n = 0;
    if (std::sscanf(s.screen().row(1).c_str(), "Line %d", &n) != 1) return 0;
    return n;
}

std::vector<position> positions(const view_run& run) {
    std::vector<position> out;
    for (const snapshot& s : run.shots) {
        const int n = top_number(s);
        if (s.mode != pc::mode_text || n == 0) continue;
        if (out.empty() || out.back().top != n - 1) out.push_back({s.at_ns, n - 1});
    }
    return out;
}

}  // namespace display_tests
