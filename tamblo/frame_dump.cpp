#include "tamblo/frame_dump.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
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

taken_frame take(int number, const pc::machine_state& m, std::vector<uint8_t> buffer) {
    taken_frame f;
    f.raw = std::move(buffer);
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

// Frames staged by the workers side by side and named here, on the decoder's thread, in the
// frames' order; none after the first that fails. The file system names files in a folder one at
// a time (naming them side by side only makes each slower), so that is kept apart from the work
// that does go on side by side.
struct frame_line {
    std::mutex lock;
    std::condition_variable taken, staged;
    std::deque<taken_frame> to_stage;     // frames taken, for the workers
    std::map<int, staged_frame> waiting;  // staged frames, by number, whose turn has not come
    // The screens of frames staged, kept for frames to come: new memory for each would cost the
    // decoder's thread the pages' faults.
    std::vector<std::vector<uint8_t>> spare;
    int next = 1;  // the number of the frame to be named next
    int last_taken = 0;
    bool staging = false;  // the workers are staging frames
    bool ending = false;   // no more frames come: the workers stop when none is left
    bool failed = false;
    std::string failure;
};
frame_line line;

void hand_in(int number, staged_frame frame, std::vector<uint8_t> screen) {
    const std::lock_guard hold(line.lock);
    line.waiting.emplace(number, std::move(frame));
    line.spare.push_back(std::move(screen));
    line.staged.notify_one();  // only the decoder's thread waits for it
}

// What a worker does: the frames taken staged one after the other until no more come. One job for
// the run, not one a frame: giving hundreds of small jobs costs the decoder's thread more than
// naming the files.
void stage_taken(const pc::output_folder& into) {
    for (;;) {
        std::unique_lock hold(line.lock);
        line.taken.wait(hold, [] { return !line.to_stage.empty() || line.ending; });
        if (line.to_stage.empty()) return;
        taken_frame f = std::move(line.to_stage.front());
        line.to_stage.pop_front();
        const bool failed = line.failed;
        hold.unlock();
        staged_frame staged = failed ? staged_frame{} : stage(into, f);
        hand_in(f.number, std::move(staged), std::move(f.raw));
    }
}

// Names the frames whose turn has come, waiting for them until frame `last` is named; false once
// one cannot be.
bool name_up_to(int last) {
    std::unique_lock hold(line.lock);
    while (!line.failed && line.next <= last) {
        const auto due = line.waiting.find(line.next);
        if (due == line.waiting.end()) {
            line.staged.wait(hold);
            continue;
        }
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
    }
    if (line.failed) failure = line.failure;
    return !line.failed;
}

// Frames taken ahead of the one next named, at most: each holds its screen and two open files.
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
    line.last_taken = number;
    std::vector<uint8_t> buffer;
    {
        const std::lock_guard hold(line.lock);
        if (!line.spare.empty()) {
            buffer = std::move(line.spare.back());
            line.spare.pop_back();
        }
    }
    taken_frame f = take(number, pc::machine(), std::move(buffer));
    // On one core the frame is made here: a worker would only take turns with the decoder.
    if (pc::usable_cores() <= 1) {
        staged_frame staged = stage(*folder, f);
        hand_in(number, std::move(staged), std::move(f.raw));
        return name_up_to(number);
    }
    if (!line.staging) {
        line.staging = true;
        for (unsigned k = 0; k < pc::workers().threads(); ++k)
            pc::workers().give([into = *folder] { stage_taken(into); }, 0);
    }
    {
        const std::lock_guard hold(line.lock);
        line.to_stage.push_back(std::move(f));
    }
    line.taken.notify_one();
    return name_up_to(number - frames_ahead());
}

bool finish() {
    const bool named = name_up_to(line.last_taken);
    if (line.staging) {
        {
            const std::lock_guard hold(line.lock);
            line.ending = true;
        }
        line.taken.notify_all();
        pc::workers().finish();
    }
    const std::lock_guard hold(line.lock);
    line.to_stage.clear();
    line.waiting.clear();
    line.spare.clear();
    return named;
}

void reset() {
    finish();
    {
        const std::lock_guard hold(line.lock);
        line.next = 1;
        line.last_taken = 0;
        line.staging = false;
        line.ending = false;
        line.failed = false;
        line.failure.clear();
    }
    requested = false;
    directory.clear();
    folder.reset();
    failure.clear();
}

}  // namespace tamblo::frame_dump
