// The code pages' fonts and the 8x8 font, each glyph taken by its Unicode character from the first
// of a list of Debian's console fonts that has it.
#include "platform/picture/art_fonts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/picture/picture.h"
#include "platform/text/code_pages.h"
#include "platform/text/utf8.h"

namespace pc {
namespace {

// An 8-dot PSF font: its glyphs and, by its Unicode table, the first glyph of each character.
struct psf_font {
    int height = 0;
    size_t count = 0;
    std::vector<uint8_t> glyphs;  // `height` bytes a glyph
    std::unordered_map<char32_t, size_t> glyph_of;
};

uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Version 1 tables hold 16-bit characters (FFFFh ends a glyph, FFFEh starts sequences), version 2
// UTF-8 (FFh, FEh). Sequences are passed over.
void read_table(std::span<const uint8_t> t, bool wide, psf_font& f) {
    size_t at = 0, glyph = 0;
    bool in_sequences = false;
    while (glyph < f.count && at < t.size()) {
        char32_t c = 0;
        if (wide) {
            if (at + 1 >= t.size()) break;
            c = static_cast<char32_t>(t[at] | t[at + 1] << 8);
            at += 2;
            if (c == 0xFFFF || c == 0xFFFE) {
                glyph += c == 0xFFFF;
                in_sequences = c == 0xFFFE;
                continue;
            }
        } else {
            if (t[at] == 0xFF || t[at] == 0xFE) {
                glyph += t[at] == 0xFF;
                in_sequences = t[at] == 0xFE;
                ++at;
                continue;
            }
            const utf8_char u = decode_utf8(t.subspan(at));
            at += std::max<size_t>(u.length, 1);
            if (u.length == 0) continue;
            c = u.code;
        }
        if (!in_sequences) f.glyph_of.emplace(c, glyph);
    }
}

// The font in `b`: 8 dots wide, 1-32 lines, with a Unicode table, or without one in the order of
// code page `order` (a DOS code-page font) when that is not 0. "" or why not.
std::string parse_psf(std::span<const uint8_t> b, int order, psf_font& f) {
    size_t offset = 0, char_bytes = 0;
    bool has_table = false, wide = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        f.count = (b[2] & 0x01) ? 512 : 256;
        char_bytes = b[3];
        f.height = b[3];
        offset = 4;
        has_table = (b[2] & 0x06) != 0;
        wide = true;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        offset = le32(b, 8);
        has_table = (le32(b, 12) & 0x01) != 0;
        f.count = le32(b, 16);
        char_bytes = le32(b, 20);
        f.height = static_cast<int>(std::min<uint32_t>(le32(b, 24), 64));
        if (le32(b, 28) != 8 || char_bytes != static_cast<size_t>(f.height)) return "its glyphs are not 8 dots wide";
        if (offset < 32 || f.count > 65536) return "its header is damaged";
    } else {
        return "it is not a PSF font";
    }
    if (f.height < 1 || f.height > 32) return "its glyphs are not 1 to 32 lines tall";
    if (!has_table && order == 0) return "it has no Unicode table";
    const uint64_t end = offset + uint64_t{f.count} * char_bytes;
    if (end > b.size()) return "it is cut short";
    f.glyphs.assign(b.begin() + static_cast<ptrdiff_t>(offset), b.begin() + static_cast<ptrdiff_t>(end));
    if (has_table) {
        read_table(b.subspan(static_cast<size_t>(end)), wide, f);
    } else {
        for (size_t code = 0; code < 256; ++code)
            f.glyph_of.emplace(unicode_of_code(order, static_cast<uint8_t>(code)), code);
    }
    return "";
}

// The code page a font file is named for ("cp850-8x8.psf.gz"), 0 for any other name.
int code_page_named(const std::string& name) {
    if (name.size() < 5 || name.compare(0, 2, "cp") != 0) return 0;
    const int n = std::atoi(name.substr(2, 3).c_str());
    return known_code_page(n) ? n : 0;
}

std::optional<psf_font> read_psf(const std::filesystem::path& file, std::string& why) {
    const auto bytes = read_gzip_file(file, why);
    if (!bytes) return std::nullopt;
    psf_font f;
    why = parse_psf(*bytes, code_page_named(file.filename().string()), f);
    if (!why.empty()) return std::nullopt;
    return f;
}

// Characters a font may draw under another code point: the triangles' two Unicode forms, the
// Greek tonos and dialytika tonos as the spacing accents.
constexpr std::array<std::pair<char32_t, char32_t>, 6> alike = {{
    {U'►', U'▶'},
    {U'◄', U'◀'},
    {U'΄', U'´'},
    {U'΅', U'¨'},
    {U'▬', U'■'},
    {U'∙', U'·'},
}};

// The glyph of `c` in the first of `fonts` that has it (or has a character drawn alike); null when none does.
const uint8_t* glyph_for(char32_t c, const std::vector<psf_font>& fonts) {
    for (const psf_font& f : fonts) {
        const auto it = f.glyph_of.find(c);
        if (it != f.glyph_of.end() && it->second < f.count) return f.glyphs.data() + it->second * size_t(f.height);
    }
    for (const auto& [a, b] : alike) {
        const char32_t other = c == a ? b : c == b ? a : 0;
        if (other == 0) continue;
        for (const psf_font& f : fonts) {
            const auto it = f.glyph_of.find(other);
            if (it != f.glyph_of.end() && it->second < f.count) return f.glyphs.data() + it->second * size_t(f.height);
        }
    }
    return nullptr;
}

}  // namespace

// The fonts tried for each code page, its own first where Debian has one: console-data's DOS
// code-page fonts (drawn as IBM's VGA drew them) and its VGA font, then console-setup's VGA-style
// fonts of many scripts.
std::vector<std::string> font_names(int code_page, int height) {
    std::vector<std::string> names;
    const std::string own = "cp" + std::to_string(code_page) + (height == 8 ? "-8x8.psf.gz" : "-8x16.psf.gz");
    const bool has_own = code_page == 850 || code_page == 857 || code_page == 865 || (code_page == 866 && height == 16);
    if (has_own) names.push_back(own);
    const std::vector<std::string> rest =
        height == 8
            ? std::vector<std::string>{"cp865-8x8.psf.gz",      "cp850-8x8.psf.gz",        "Uni2-VGA8.psf.gz",
                                       "FullGreek-VGA8.psf.gz", "FullCyrSlav-VGA8.psf.gz", "Uni1-VGA8.psf.gz",
                                       "Hebrew-VGA8.psf.gz",    "Lat7-VGA8.psf.gz",        "Lat2-VGA8.psf.gz",
                                       "iso07.f08.psf.gz"}
            : std::vector<std::string>{"cp865-8x16.psf.gz", "cp850-8x16.psf.gz",      "default8x16.psf.gz",
                                       "Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz", "FullCyrSlav-VGA16.psf.gz",
                                       "Uni1-VGA16.psf.gz", "Hebrew-VGA16.psf.gz",    "Lat7-VGA16.psf.gz",
                                       "Lat2-VGA16.psf.gz", "iso07.f16.psf.gz"};
    for (const std::string& n : rest)
        if (n != own || !has_own) names.push_back(n);
    return names;
}

std::optional<art_font> build_art_font(int code_page, int height, std::span<const std::filesystem::path> files,
                                       std::string& error) {
    std::vector<psf_font> fonts;
    art_font out{code_page, height, std::vector<uint8_t>(256 * static_cast<size_t>(height)), {}, {}};
    for (const std::filesystem::path& file : files) {
        std::string why;
        std::optional<psf_font> f = read_psf(file, why);
        if (f && f->height == height) {
            fonts.push_back(std::move(*f));
            out.files.push_back(file.filename().string());
        } else if (fonts.empty() && &file == &files.front()) {
            error = "the font " + file.string() +
                    " could not be read: " + (f ? "its glyphs are not " + std::to_string(height) + " lines tall" : why);
            return std::nullopt;
        }
    }
    if (fonts.empty()) {
        error = "no font was given";
        return std::nullopt;
    }
    for (int code = 0; code < 256; ++code) {
        const char32_t c = unicode_of_code(code_page, static_cast<uint8_t>(code));
        const uint8_t* glyph = glyph_for(c, fonts);
        if (!glyph) {
            out.missing.push_back(c);
            glyph = glyph_for(unicode_of_code(437, static_cast<uint8_t>(code)), fonts);
        }
        if (glyph)
            std::memcpy(out.glyphs.data() + static_cast<size_t>(code * height), glyph, static_cast<size_t>(height));
    }
    return out;
}

const art_font* load_art_font(int code_page, int height, std::string* error) {
    struct cached {
        std::optional<art_font> font;
        std::string error;
    };
    static std::mutex guard;
    static std::map<std::pair<int, int>, std::unique_ptr<cached>> fonts;
    if (!known_code_page(code_page) || (height != 8 && height != 16)) {
        if (error)
            *error = "no font of code page " + std::to_string(code_page) + " at " + std::to_string(height) + " lines";
        return nullptr;
    }
    const std::lock_guard<std::mutex> hold(guard);
    std::unique_ptr<cached>& slot = fonts[{code_page, height}];
    if (!slot) {
        slot = std::make_unique<cached>();
        if (code_page == 437 && height == 16) {
            // The VGA font as it is: pictures in it stay as they always were.
            const vga_font* vga = load_vga_font(&slot->error);
            if (vga) slot->font = art_font{437, 16, {vga->begin(), vga->end()}, {}, {"default8x16.psf.gz"}};
        } else {
            std::vector<std::filesystem::path> files;
            for (const std::string& name : font_names(code_page, height))
                files.push_back(std::filesystem::path(console_fonts_folder) / name);
            slot->font = build_art_font(code_page, height, files, slot->error);
        }
    }
    if (!slot->font) {
        if (error) *error = slot->error;
        return nullptr;
    }
    return &*slot->font;
}

}  // namespace pc
