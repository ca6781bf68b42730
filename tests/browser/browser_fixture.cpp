#include "browser_fixture.h"

#include <memory>

#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/machine.h"

namespace browser_tests {
namespace {

class bell_counter final : public pc::host::backend {
public:
    explicit bell_counter(std::unique_ptr<pc::host::backend> inner) : inner_(std::move(inner)) {}
    void present(const pc::machine_state& m, int64_t now) override { inner_->present(m, now); }
    void poll_input(int64_t timeout_ns, bool blocking) override { inner_->poll_input(timeout_ns, blocking); }
    void bell() override { ++bells; }
    void close(const pc::machine_state& m, const pc::host::exit_info& how) override { inner_->close(m, how); }

private:
    std::unique_ptr<pc::host::backend> inner_;
};

}  // namespace

int run(std::string_view keys, const std::filesystem::path& drive_d, const std::function<int()>& body) {
    bells = 0;
    pc::host::options base;
    if (!drive_d.empty()) base.drives.emplace_back('D', drive_d.string());
    return pc::host::run_headless(
        "",
        [&] {
            pc::host::options o;
            o.keys_script = std::string(keys);
            pc::host::set_backend(std::make_unique<bell_counter>(pc::host::make_headless_backend(o)));
            reset_browser();
            if (!drive_d.empty()) pc::setdisk(3);
            return body();
        },
        base);
}

void reset_browser() {
    marl::browser::reset_file_list();
    marl::browser::reset_list_window();
    marl::browser::reset_status();
    marl::display::reset_display();
}

}  // namespace browser_tests
