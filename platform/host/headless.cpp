// The headless display: nothing shown; the keys of a key script (--keys, or the tests' own) typed
// on the virtual clock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/key_script.h"
#include "platform/text/visible_text.h"

namespace pc::host {

namespace {

class headless_backend final : public backend {
public:
    explicit headless_backend(std::vector<script_key> keys) : typist_(std::move(keys)) {}

    void present(const machine_state&, int64_t) override {}
    void bell() override {}
    void close(const machine_state&, const exit_info&) override {}
    void poll_input(int64_t timeout_ns, bool blocking) override {
        try {
            typist_.look(timeout_ns, blocking);
        } catch (const program_exit& e) {
            if (e.status == exit_status::keys_used_up) keys_ran_out();
            throw;
        }
    }

private:
    key_typist typist_;
};

}  // namespace

std::unique_ptr<backend> make_headless_backend(const options& o, std::string* error) {
    // Without a place for the reason (tests), it goes to standard error.
    auto refuse = [&](const std::string& why) -> std::unique_ptr<backend> {
        if (error)
            *error = why;
        else
            std::fprintf(stderr, "%s\n", visible_text(why).c_str());
        return nullptr;
    };
    std::vector<script_key> keys;
    std::string script = o.keys_script;
    if (!o.keys_file.empty()) {
        std::ifstream in(o.keys_file);
        if (!in) return refuse("cannot read the key script " + o.keys_file + ": " + std::strerror(errno));
        std::ostringstream ss;
        ss << in.rdbuf();
        // The line break keeps the last token of the script text apart from the first one of the
        // file. Both are parsed as one script, so a burst or a wait left open in the first carries
        // over into the second.
        script += "\n" + ss.str();
    }
    std::string why;
    if (!parse_key_script(script, keys, why)) return refuse(why);
    return std::make_unique<headless_backend>(std::move(keys));
}

}  // namespace pc::host
