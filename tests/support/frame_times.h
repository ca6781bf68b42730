// The host time of each frame tamblo plays, taken through its frame observer: when the frame's
// reading began and when it was drawn. Header-only, so that the benchmarks time frames the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/clock.h"
#include "tamblo/fli_file.h"

namespace testing_support {

// Records while it lives (one at a time). tamblo::reset() drops the observer: make it after that.
class frame_times {
public:
    frame_times() {
        current() = this;
        tamblo::playback::frame_observer = note;
    }
    ~frame_times() {
        if (current() != this) return;
        current() = nullptr;
        if (tamblo::playback::frame_observer == note) tamblo::playback::frame_observer = nullptr;
    }
    frame_times(const frame_times&) = delete;
    frame_times& operator=(const frame_times&) = delete;

    std::vector<int64_t> starts;  // ns, as each frame's reading began
    std::vector<int64_t> ends;    // ns, once each frame was drawn

private:
    static frame_times*& current() {
        static frame_times* recording = nullptr;
        return recording;
    }
    static void note(tamblo::playback::frame_moment moment) {
        frame_times* t = current();
        if (!t) return;
        (moment == tamblo::playback::frame_moment::reading ? t->starts : t->ends).push_back(pc::clock::now_ns());
    }
};

}  // namespace testing_support
