#include "tamblo/frame_dump.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/workers.h"
#include "platform/picture/picture.h"

namespace tamblo::frame_dump {

namespace {

std::string frame_file(int number, const char* extension) {
    char name[24];
    std::snprintf(name, sizeof name, "%04d.%s", number, extension);
    return name;
}

// The screen as a frame was drawn: the .raw file's bytes, and what its picture is drawn from.
struct taken_frame {
    int number = 0;
    int width = 0, height = 0;  // 0 when the screen is no graphics mode
    std::vector<uint8_t> raw;   // the pixels, then the DAC in 6-bit units
    std::array<pc::rgb6, 256> dac{};
};

taken_frame take(int number, const pc::machine_state& m) {
    taken_frame f;
    f.number = number;
    f.dac = m.dac;
    // The screen of the mode shown: mode 13h's 64,000 bytes, or a VESA mode's picture.
    const std::optional<pc::graphics_screen> shown = pc::graphics_of(m);
    const std::span<const uint8_t> pixels = shown ? shown->pixels : std::span<const uint8_t>(m.vga);
    if (shown) {
        f.width = shown->width;
        f.height = shown->height;
    }
    f.raw.reserve(pixels.size() + 3 * m.dac.size());
    f.raw.assign(pixels.begin(), pixels.end());
    for (const pc::rgb6& c : m.dac) f.raw.insert(f.raw.end(), {c.r, c.g, c.b});
    return f;
}

// A frame's two files written but not yet named, or why they cannot be.
struct staged_frame {
    std::optional<pc::staged_output> png, raw;
    std::string failure;
};

staged_frame stage(const pc::output_folder& into, const taken_frame& f) {
    staged_frame out;
    // Frames are only shown in graphics modes; the player never dumps a text screen.
    const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    const std::vector<uint8_t> png =
        pixels == 0 ? std::vector<uint8_t>{}
                    : pc::encode_png(pc::render_graphics({f.width, f.height, std::span(f.raw).first(pixels)}, f.dac),
                                     pc::png_frames);
    if (png.empty()) {
        out.failure = "cannot draw frame " + std::to_string(f.number);
        return out;
    }
    out.png = into.stage(frame_file(f.number, "png"), png, out.failure);
    if (out.png) out.raw = into.stage(frame_file(f.number, "raw"), f.raw, out.failure);
    return out;
}

bool place(staged_frame& f, std::string& why) {
    if (!f.png || !f.raw) {
        why = f.failure;
        return false;
    }
    return f.png->place(why) && f.raw->place(why);
}

// Frames staged by the workers side by side, each named in the frames' order by the one that
// finishes the frame next due; none after the first that fails.
struct frame_line {
    std::mutex lock;
    std::condition_variable placed;
    std::map<int, staged_frame> waiting;  // staged frames, by number, whose turn has not come
    int next = 1;                         // the number of the frame to be named next
    bool placing = false;                 // a worker is naming frames
    bool pooled = false;                  // frames were given to the workers
    bool failed = false;
    std::string failure;
};
frame_line line;

void hand_in(int number, staged_frame frame) {
    std::unique_lock hold(line.lock);
    line.waiting.emplace(number, std::move(frame));
    if (line.placing) return;
    line.placing = true;
    for (auto due = line.waiting.find(line.next); !line.failed && due != line.waiting.end();
         due = line.waiting.find(line.next)) {
        staged_frame f = std::move(due->second);
        line.waiting.erase(due);
        hold.unlock();
        std::string why;
        const bool ok = place(f, why);
        hold.lock();
        if (!ok) {
            line.failed = true;
            line.failure = why;
        }
        ++line.next;
        line.placed.notify_all();
    }
    line.placing = false;
}

// Frames staged ahead of the one next named, at most: each holds its screen and two open files.
int frames_ahead() { return 4 * static_cast<int>(pc::workers().threads()); }

}  // namespace

bool prepare() {
    // Frames asked for with no place named cannot be written: said so, never a run without them.
    if (directory.empty()) {
        failure = "--dump-frames names no folder";
        return false;
    }
    folder = pc::output_folder::open(directory, true, failure);
    return folder.has_value();
}

bool write_frame(int number) {
    if (!folder) return false;
    taken_frame f = take(number, pc::machine());
    // On one core the frame is made here: a worker would only take turns with the decoder.
    if (pc::usable_cores() <= 1) {
        hand_in(number, stage(*folder, f));
    } else {
        {
            std::unique_lock hold(line.lock);
            line.placed.wait(hold, [&] { return line.failed || number - line.next < frames_ahead(); });
            if (line.failed) {
                failure = line.failure;
                return false;
            }
            line.pooled = true;
        }
        const size_t bytes = f.raw.size();
        pc::workers().give([into = *folder, f = std::make_shared<const taken_frame>(
                                                std::move(f))] { hand_in(f->number, stage(into, *f)); },
                           bytes);
    }
    std::lock_guard hold(line.lock);
    if (line.failed) failure = line.failure;
    return !line.failed;
}

bool finish() {
    bool pooled = false;
    {
        std::lock_guard hold(line.lock);
        pooled = line.pooled;
    }
    if (pooled) pc::workers().finish();
    std::lock_guard hold(line.lock);
    line.waiting.clear();
    if (line.failed) failure = line.failure;
    return !line.failed;
}

void reset() {
    finish();
    {
        std::lock_guard hold(line.lock);
        line.next = 1;
        line.pooled = false;
        line.failed = false;
        line.failure.clear();
    }
    requested = false;
    directory.clear();
    folder.reset();
    failure.clear();
}

}  // namespace tamblo::frame_dump
