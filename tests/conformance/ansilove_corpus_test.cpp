// The interpreter against ansilove on the corpus's ANSI and text files, cell by cell.
//
// Our buffer (marlview --render) is written as a .BIN and drawn by ansilove; the source is drawn
// by ansilove as it stands. Where the two pictures differ, the source is rewritten step by step
// so that ansilove sees what our interpreter saw, one deliberate difference at a time:
//   1. the DOS text stream: CR bytes dropped, the first Ctrl-Z ends the file;
//   2. the load ends at the first sequence outside the interpreter's subset;
//   3. an ESC not followed by '[' swallows everything up to its next letter;
//   4. a sequence runs on to its letter whatever comes between (another ESC, '!', ...) and keeps
//      its first 29 bytes; such sequences rewritten with the parameters the interpreter read;
//   5. backspace steps back one cell (ansilove draws it as a glyph);
//   6. erasing the display leaves the cursor where it is (ansilove homes it);
//   7. SGR codes the PC's mapping treats its own way (2, 4, 7, 8, 22-29, 38/48 colour modes, 39,
//      49, 90-107, ...) replaced by the attribute our interpreter gave;
//   8. an empty SGR parameter is 0, so ESC[m resets (ansilove ignores ESC[m); replaced the same way;
//   9. ansilove toggles brightness on a bold code while bold is on; such SGRs replaced the same way;
//  10. TAB is a glyph here and a tab stop there: both sides show it as one placeholder glyph.
// Our .BIN is drawn with the blink bit clear: ansilove's .BIN reader takes it as a bright
// background, while a VGA in its default blink mode (and ansilove's ANSI reader) shows the plain
// background colour.
// Each differing cell is counted under the first step after which ansilove agrees with us for
// good. Cells on line 800 and below are the buffer's end. Anything else fails the test.
#include <gtest/gtest.h>

#include <zlib.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/colour_numbers.h"
#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::string;

constexpr const char* ansilove = "/usr/bin/ansilove";
constexpr uint8_t esc = 27, tab = 9, backspace = 8;
constexpr uint8_t tab_placeholder = 0xFE;  // a glyph both sides draw the same

// --- the source as the interpreter frames it ------------------------------------------------

// What a DOS text stream gives: CR bytes dropped, nothing from the first Ctrl-Z on.
bytes text_stream(const bytes& raw) {
    bytes out;
    for (char c : raw) {
        if (c == '\x1a') break;
        if (c != '\r') out += c;
    }
    return out;
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum class kind { plain, sequence, sgr, unsupported, other_escape };

struct token {
    kind k;
    size_t begin, end;   // bytes of the text stream
    std::string params;  // CSI: the text between '[' and the final byte
};

// Splits the text into plain bytes and escape sequences (ESC up to and including a letter).
std::vector<token> tokens_of(const bytes& text) {
    static const std::string supported = "ABCDHfJKhsu";
    std::vector<token> out;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<uint8_t>(text[i]) != esc) {
            out.push_back({kind::plain, i, i + 1, {}});
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && !is_letter(static_cast<uint8_t>(text[j]))) ++j;
        const bool complete = j < text.size();
        const size_t end = complete ? j + 1 : j;
        const bool csi = i + 1 < text.size() && text[i + 1] == '[';
        token t{kind::other_escape, i, end, {}};
        if (csi) {
            t.params = text.substr(i + 2, j - (i + 2));
            if (!complete)
                t.k = kind::unsupported;
            else if (text[j] == 'm')
                t.k = kind::sgr;
            else if (supported.find(text[j]) != std::string::npos)
                t.k = kind::sequence;
            else
                t.k = kind::unsupported;
        }
        out.push_back(t);
        i = end;
    }
    return out;
}

// SGR codes as the interpreter reads them: each ';'-separated field, a number or 0.
std::vector<long> sgr_codes(const std::string& params) {
    std::vector<long> codes;
    size_t from = 0;
    for (;;) {
        const size_t semi = params.find(';', from);
        const std::string field = params.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        codes.push_back(std::strtol(field.c_str(), nullptr, 10));
        if (semi == std::string::npos) return codes;
        from = semi + 1;
    }
}

// The parameter text as the interpreter kept it: the sequence buffer holds 29 bytes, '[' first.
std::string kept_params(const std::string& params) { return params.size() + 2 <= 29 ? params : params.substr(0, 28); }

// Anything in the parameters but digits, ';' and a leading '?', or more than fits the buffer.
bool odd_params(const std::string& params) {
    if (kept_params(params) != params) return true;
    for (size_t i = 0; i < params.size(); ++i) {
        const char c = params[i];
        if (!((c >= '0' && c <= '9') || c == ';' || (c == '?' && i == 0))) return true;
    }
    return false;
}

bool has_empty_field(const std::string& params) {
    return params.empty() || params.front() == ';' || params.back() == ';' || params.find(";;") != std::string::npos;
}

// A count as the interpreter takes it: 0 or less is 1; held to a size that changes nothing.
long count_of(long v) { return v <= 0 ? 1 : std::min(v, 9999L); }

// The same cursor sequence in plain digits.
std::string plain_sequence(const std::string& params, char final_byte) {
    const std::vector<long> p = sgr_codes(kept_params(params));
    const std::string head = "\x1b[";
    switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': return head + std::to_string(count_of(p[0])) + final_byte;
    case 'H':
    case 'f':
        return head + std::to_string(count_of(p[0])) + ";" + std::to_string(p.size() > 1 ? count_of(p[1]) : 1) + "H";
    default: return head + final_byte;
    }
}

// Codes whose meaning ansilove and the PC mapping share.
bool shared_code(long c) { return c == 0 || c == 1 || c == 5 || (c >= 30 && c <= 37) || (c >= 40 && c <= 47); }

// A bold code while bold is already on (ansilove turns brightness off then).
bool repeats_bold(const std::vector<long>& codes, uint8_t attr_before) {
    bool bright = attr_before & 0x08;
    for (long c : codes) {
        if (c == 1 && bright) return true;
        if (c == 1) bright = true;
        if (c == 0) bright = false;
    }
    return false;
}

// An SGR that sets exactly `attr` whatever came before, in the codes both sides share.
std::string sgr_for(uint8_t attr) {
    constexpr const auto& ansi_of_pc = pc::pc_colour;  // its own inverse
    std::string s = "\x1b[0;";
    if (attr & 0x08) s += "1;";
    s += "4" + std::to_string(ansi_of_pc[(attr >> 4) & 7]) + ";";
    if (attr & 0x80) s += "5;";
    s += "3" + std::to_string(ansi_of_pc[attr & 7]) + "m";
    return s;
}

// --- running the two programs -----------------------------------------------------------------

struct our_render {
    bool ok = false;
    std::string error;
    int screen_top = 0, scrollable = 0;
    bytes cells;  // character and attribute pairs, 160 bytes a line
};

our_render render_ours(const fs::path& source, const fs::path& dir) {
    our_render r;
    const fs::path out = dir / "ours.json";
    // The period loader and buffer, whose differences from ansilove the steps above account for.
    const auto run = testing_support::run_program(
        {MARLVIEW_EXE, "--modern=off", "--lines=800", "--render=" + out.string(), source.string()});
    if (run.status != 0) {
        r.error = "marlview --render ended with status " + std::to_string(run.status) + ": " + run.err;
        return r;
    }
    const auto j = nlohmann::json::parse(testing_support::read_file(out));
    r.screen_top = j["screen_top"];
    r.scrollable = j["scrollable"];
    for (const auto& line : j["lines"])
        for (const auto& v : line) r.cells += static_cast<char>(v.get<int>());
    r.ok = true;
    return r;
}

// The attribute our interpreter holds after each of `sgrs`, in order: the SGRs are replayed
// alone, each followed by one character that takes it.
std::vector<uint8_t> attributes_after(const std::vector<std::string>& sgrs, const fs::path& dir) {
    constexpr size_t per_probe = 60000;  // cells before the buffer's last line
    std::vector<uint8_t> attrs;
    uint8_t carried = 7;
    for (size_t from = 0; from < sgrs.size(); from += per_probe) {
        bytes probe = from == 0 ? "" : sgr_for(carried);
        const size_t to = std::min(sgrs.size(), from + per_probe);
        for (size_t i = from; i < to; ++i) probe += sgrs[i] + "X";
        // The carried attribute itself needs no cell: only the replayed SGRs are read back.
        testing_support::write_file(dir / "probe.ans", probe);
        const our_render r = render_ours(dir / "probe.ans", dir);
        if (!r.ok) return {};
        for (size_t i = 0; i < to - from; ++i) attrs.push_back(static_cast<uint8_t>(r.cells[2 * i + 1]));
        carried = attrs.back();
    }
    return attrs;
}

// A picture cut into 8x16 cells, each kept as a hash of its pixels.
struct cell_picture {
    int rows = 0;
    std::vector<uint64_t> cells;  // rows x 80
    uint64_t at(int row, int col) const;
};

uint64_t hash_of(const uint8_t* rgb, int stride) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) h = (h ^ rgb[y * stride + x]) * 1099511628211ull;
    return h;
}

uint64_t blank_cell() {
    static const std::vector<uint8_t> black(16 * 24, 0);
    static const uint64_t h = hash_of(black.data(), 24);
    return h;
}

uint64_t cell_picture::at(int row, int col) const {
    return row < rows ? cells[static_cast<size_t>(row * 80 + col)] : blank_cell();
}

// ansilove's pictures of long files are taller than the platform's PNG reader takes, so they are
// read here: 8-bit RGB or palette images of 1-8 bits a pixel, not interlaced, as ansilove writes.
uint32_t be32(const bytes& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
                                 static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

std::optional<pc::rgb_image> read_tall_png(const fs::path& file) {
    const bytes b = testing_support::read_file(file);
    if (b.size() < 33 || b.compare(1, 3, "PNG") != 0) return std::nullopt;
    const uint32_t width = be32(b, 16), height = be32(b, 20);
    const int depth = static_cast<uint8_t>(b[24]), type = static_cast<uint8_t>(b[25]);
    if ((type != 2 && type != 3) || (type == 2 && depth != 8) || b[28] != 0 || width > 4096) return std::nullopt;
    bytes palette, packed;
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint32_t len = be32(b, at);
        if (at + 12 + len > b.size()) return std::nullopt;
        const std::string kind = b.substr(at + 4, 4);
        if (kind == "PLTE") palette = b.substr(at + 8, len);
        if (kind == "IDAT") packed += b.substr(at + 8, len);
        at += 12 + len;
    }
    const size_t bits = type == 2 ? 24 : static_cast<size_t>(depth);
    const size_t stride = (width * bits + 7) / 8, bpp = std::max<size_t>(1, bits / 8);
    std::vector<uint8_t> raw(static_cast<size_t>(height) * (stride + 1));
    uLongf got = raw.size();
    if (uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
        got != raw.size())
        return std::nullopt;
    pc::rgb_image img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.rgb.resize(static_cast<size_t>(width) * height * 3);
    std::vector<uint8_t> prev(stride, 0), row(stride);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = raw.data() + y * (stride + 1);
        for (size_t x = 0; x < stride; ++x) {
            const int a = x >= bpp ? row[x - bpp] : 0, up = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
            const int pred = in[0] == 1   ? a
                             : in[0] == 2 ? up
                             : in[0] == 3 ? (a + up) / 2
                             : in[0] == 4 ? paeth(a, up, c)
                                          : 0;
            row[x] = static_cast<uint8_t>(in[1 + x] + pred);
        }
        for (size_t x = 0; x < width; ++x) {
            uint8_t* out = img.rgb.data() + (y * width + x) * 3;
            if (type == 2) {
                std::copy_n(row.data() + x * 3, 3, out);
                continue;
            }
            const size_t bit = x * bits;
            const size_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index * 3 + 2 >= palette.size()) return std::nullopt;
            for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(palette[index * 3 + static_cast<size_t>(k)]);
        }
        prev = row;
    }
    return img;
}

bool draw(const std::vector<std::string>& args, const fs::path& png, cell_picture& pic, std::string& error) {
    std::vector<std::string> argv = {ansilove, "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-o", png.string()});
    fs::remove(png);
    const auto run = testing_support::run_program(argv);
    const auto img = read_tall_png(png);
    if (run.status != 0 || !img || img->width != 640) {
        error = "ansilove could not draw " + args.back() + ": " + run.out + run.err;
        return false;
    }
    pic.rows = img->height / 16;
    pic.cells.resize(static_cast<size_t>(pic.rows) * 80);
    for (int r = 0; r < pic.rows; ++r)
        for (int c = 0; c < 80; ++c)
            pic.cells[static_cast<size_t>(r * 80 + c)] = hash_of(
                img->rgb.data() + (static_cast<size_t>(r) * 16 * 640 + static_cast<size_t>(c) * 8) * 3, 640 * 3);
    return true;
}

// --- the steps that rewrite the source --------------------------------------------------------

struct step {
    std::string why;
    bytes source;  // what ansilove is given after this step
};

struct rewrite_input {
    bytes text;
    std::vector<token> tokens;        // up to the load's end
    std::vector<uint8_t> attr_after;  // for each SGR token, in order
};

// Rebuilds the text from its tokens, with `edit` deciding each token's bytes.
template <typename Edit>
bytes rebuild(const rewrite_input& in, Edit edit) {
    bytes out;
    size_t sgr = 0;
    for (const token& t : in.tokens) {
        const bytes original = in.text.substr(t.begin, t.end - t.begin);
        out += edit(t, original, t.k == kind::sgr ? sgr++ : SIZE_MAX);
    }
    return out;
}

std::vector<step> steps_for(const rewrite_input& in) {
    std::vector<step> s;
    s.push_back({"DOS text stream (CR dropped, Ctrl-Z ends the file)", in.text});
    s.push_back(
        {"load ended at an unsupported sequence", rebuild(in, [](const token&, const bytes& b, size_t) { return b; })});
    auto no_other = [](const token& t, const bytes& b, size_t) { return t.k == kind::other_escape ? bytes() : b; };
    s.push_back({"ESC not followed by [ swallowed up to its letter", rebuild(in, no_other)});
    auto plain = [&](const token& t, const bytes& b, size_t i) {
        if (t.k == kind::sequence && odd_params(t.params)) return plain_sequence(t.params, b.back());
        if (t.k == kind::sgr && odd_params(t.params)) return sgr_for(in.attr_after[i]);
        return no_other(t, b, i);
    };
    s.push_back({"a sequence runs on to its letter and keeps 29 bytes", rebuild(in, plain)});
    auto bs = [&](const token& t, const bytes& b, size_t i) {
        if (t.k == kind::plain && static_cast<uint8_t>(b[0]) == backspace) return bytes("\x1b[D");
        return plain(t, b, i);
    };
    s.push_back({"backspace steps back instead of drawing a glyph", rebuild(in, bs)});
    auto erase = [&](const token& t, const bytes& b, size_t i) {
        if (t.k == kind::sequence && b.back() == 'J') return bytes("\x1b[s\x1b[2J\x1b[u");
        return bs(t, b, i);
    };
    s.push_back({"erase display leaves the cursor in place", rebuild(in, erase)});
    auto pc_sgr = [&](const token& t, const bytes& b, size_t i) {
        if (t.k != kind::sgr) return erase(t, b, i);
        for (long c : sgr_codes(t.params))
            if (!shared_code(c)) return sgr_for(in.attr_after[i]);
        return b;
    };
    s.push_back({"SGR codes the PC maps its own way", rebuild(in, pc_sgr)});
    auto empty = [&](const token& t, const bytes& b, size_t i) {
        if (t.k == kind::sgr && has_empty_field(t.params)) return sgr_for(in.attr_after[i]);
        return pc_sgr(t, b, i);
    };
    s.push_back({"an empty SGR parameter is 0 (ansilove ignores ESC[m)", rebuild(in, empty)});
    auto bold = [&](const token& t, const bytes& b, size_t i) {
        const uint8_t before = i == 0 || i == SIZE_MAX ? 7 : in.attr_after[i - 1];
        if (t.k == kind::sgr && repeats_bold(sgr_codes(t.params), before)) return sgr_for(in.attr_after[i]);
        return empty(t, b, i);
    };
    s.push_back({"ansilove toggles brightness on a repeated bold", rebuild(in, bold)});
    auto tabs = [&](const token& t, const bytes& b, size_t i) {
        if (t.k == kind::plain && static_cast<uint8_t>(b[0]) == tab)
            return bytes(1, static_cast<char>(tab_placeholder));
        return bold(t, b, i);
    };
    s.push_back({"TAB stored as a glyph", rebuild(in, tabs)});
    return s;
}

// --- one file -----------------------------------------------------------------------------------

struct verdict {
    std::string error;
    long cells = 0, agree = 0, unexplained = 0;
    std::map<std::string, long> explained;
    std::vector<std::string> samples;  // a few unexplained cells
};

verdict compare_file(const fs::path& file) {
    verdict v;
    testing_support::temp_dir dir;
    const bytes raw = testing_support::read_file(file);
    our_render ours = render_ours(file, dir.path());
    if (!ours.ok) {
        v.error = ours.error;
        return v;
    }
    // Our buffer as ansilove's .BIN, TABs as the placeholder both sides share, blink bits clear.
    bytes bin = ours.cells;
    for (size_t i = 0; i < bin.size(); i += 2) {
        if (static_cast<uint8_t>(bin[i]) == tab) bin[i] = static_cast<char>(tab_placeholder);
        bin[i + 1] = static_cast<char>(bin[i + 1] & 0x7F);
    }
    testing_support::write_file(dir / "ours.bin", bin);
    cell_picture mine;
    if (!draw({"-t", "bin", "-c", "80", (dir / "ours.bin").string()}, dir / "ours.png", mine, v.error)) return v;

    rewrite_input in;
    in.text = text_stream(raw);
    for (const token& t : tokens_of(in.text)) {
        if (t.k == kind::unsupported) break;
        in.tokens.push_back(t);
    }
    std::vector<std::string> sgrs;
    for (const token& t : in.tokens)
        if (t.k == kind::sgr) sgrs.push_back(in.text.substr(t.begin, t.end - t.begin));
    in.attr_after = attributes_after(sgrs, dir.path());
    if (in.attr_after.size() != sgrs.size()) {
        v.error = "the SGR probe failed";
        return v;
    }

    // ansilove's pictures: the source as it stands, then after each step.
    const std::string ext = file.extension().string();
    std::vector<cell_picture> theirs(1);
    std::vector<std::string> whys = {""};
    if (!draw({file.string()}, dir / "peer0.png", theirs[0], v.error)) return v;
    bytes previous = raw;
    for (const step& s : steps_for(in)) {
        whys.push_back(s.why);
        if (s.source == previous) {
            theirs.push_back(theirs.back());
            continue;
        }
        previous = s.source;
        const fs::path src = dir / ("step" + std::to_string(whys.size()) + ext);
        testing_support::write_file(src, s.source);
        theirs.emplace_back();
        if (!draw({src.string()}, dir / "peer.png", theirs.back(), v.error)) return v;
    }

    const int rows = std::max(mine.rows, theirs[0].rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 80; ++c) {
            ++v.cells;
            const uint64_t m = mine.at(r, c);
            if (theirs[0].at(r, c) == m) {
                ++v.agree;
                continue;
            }
            if (r >= 799) {
                ++v.explained["the buffer ends at line 800"];
                continue;
            }
            size_t k = theirs.size();
            while (k > 1 && theirs[k - 1].at(r, c) == m) --k;
            if (k < theirs.size()) {
                ++v.explained[whys[k]];
                continue;
            }
            ++v.unexplained;
            if (v.samples.size() < 5) {
                const size_t at = static_cast<size_t>(r * 160 + c * 2);
                char s[96];
                std::snprintf(s, sizeof s, "line %d column %d (ours %02X/%02X)", r + 1, c + 1,
                              at + 1 < ours.cells.size() ? static_cast<uint8_t>(ours.cells[at]) : 0,
                              at + 1 < ours.cells.size() ? static_cast<uint8_t>(ours.cells[at + 1]) : 0);
                v.samples.push_back(s);
            }
        }
    }
    return v;
}

TEST(AnsiloveConformance, CorpusTextAndAnsiFiles) {
    const fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty())
        return testing_support::missing("no corpus in " MARL_CORPUS_DIR " (MARL_CORPUS_DIR names another)");
    if (!fs::exists(ansilove)) return testing_support::missing("ansilove is not installed (tools/install-deps.sh)");
    std::set<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".ANS" || ext == ".ASC" || ext == ".NFO" || ext == ".TXT") files.insert(e.path());
    }
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files) {
        const verdict v = compare_file(f);
        const std::string name = f.filename().string();
        ASSERT_TRUE(v.error.empty()) << name << ": " << v.error;
        std::string line = name + ": " + std::to_string(v.agree) + " of " + std::to_string(v.cells) + " cells agree";
        char pct[16];
        std::snprintf(pct, sizeof pct, " (%.1f%%)",
                      v.cells ? 100.0 * static_cast<double>(v.agree) / static_cast<double>(v.cells) : 100.0);
        line += pct;
        for (const auto& [why, n] : v.explained) line += "; " + std::to_string(n) + " " + why;
        if (v.unexplained) line += "; " + std::to_string(v.unexplained) + " UNEXPLAINED";
        std::printf("%s\n", line.c_str());
        EXPECT_EQ(v.unexplained, 0) << name << ", first: " << testing::PrintToString(v.samples);
    }
}

}  // namespace
