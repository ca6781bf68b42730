#include "view_fixture.h"

#include <cstdio>
#include <memory>

#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"

namespace display_tests {
namespace {

class recorder final : public pc::host::backend {
public:
    recorder(std::unique_ptr<pc::host::backend> inner, std::vector<snapshot>& shots)
        : inner_(std::move(inner)), shots_(shots) {}

    void present(const pc::machine_state& m, int64_t now) override { inner_->present(m, now); }
    void poll_input(int64_t timeout_ns, bool blocking) override {
        record();
        inner_->poll_input(timeout_ns, blocking);
    }
    void bell() override { inner_->bell(); }
    void close(const pc::machine_state& m, const pc::host::exit_info& how) override {
        record();
        inner_->close(m, how);
    }

    void record() {
        const pc::machine_state& m = pc::machine();
        snapshot s;
        s.at_ns = pc::clock::now_ns();
        s.mode = m.video_mode;
        s.cursor_shape = m.cursor_shape;
        s.text = m.text;
        if (m.video_mode == pc::mode_13h) s.vga.assign(m.vga.begin(), m.vga.end());
        s.dac = m.dac;
        if (!shots_.empty()) {
            const snapshot& last = shots_.back();
            if (last.mode == s.mode && last.cursor_shape == s.cursor_shape && last.text == s.text &&
                last.vga == s.vga && last.dac == s.dac)
                return;
        }
        shots_.push_back(std::move(s));
    }

private:
    std::unique_ptr<pc::host::backend> inner_;
    std::vector<snapshot>& shots_;
};

}  // namespace

view_run run_view(std::string_view keys, const std::string& host_file, const std::function<void(const char*)>& body) {
    view_run run;
    run.status = pc::host::run_headless("", [&] {
        pc::host::options o;
        o.keys_script = std::string(keys);
        auto rec = std::make_unique<recorder>(pc::host::make_headless_backend(o), run.shots);
        recorder* r = rec.get();
        pc::host::set_backend(std::move(rec));
        const std::string path = pc::dos_path_of(host_file);
        body(path.c_str());
        r->record();
        return 0;
    });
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
