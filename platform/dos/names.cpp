#include "platform/dos/names.h"

#include <unordered_map>
#include <unordered_set>

namespace pc::dos_names {
namespace {

constexpr size_t base_max = 8, ext_max = 3;
constexpr size_t generated_prefix_max = 6;  // "LONGNA" of LONGNA~1

char upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// The DOS characters of `part`, upper-cased, at most `limit` of them.
std::string valid_chars(std::string_view part, size_t limit) {
    std::string out;
    for (char c : part) {
        if (out.size() == limit) break;
        if (is_name_char(static_cast<uint8_t>(c))) out += upper(static_cast<uint8_t>(c));
    }
    return out;
}

// Base and extension from which a short name is built. Leading dots belong to neither (a
// dot-file ".bashrc" has the base BASHRC); the last dot after them starts the extension.
struct name_parts {
    std::string base, ext;
};

name_parts parts_for_short_name(std::string_view host_name) {
    size_t start = host_name.find_first_not_of('.');
    if (start == std::string_view::npos) return {};
    std::string_view rest = host_name.substr(start);
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return {valid_chars(rest, generated_prefix_max), {}};
    return {valid_chars(rest.substr(0, dot), generated_prefix_max), valid_chars(rest.substr(dot + 1), ext_max)};
}

// The first free NAME~N.EXT, counting on from where the last name with this base and extension
// stopped, so a directory of many similar names is named in linear time.
std::string numbered_name(const name_parts& p, std::unordered_set<std::string>& used,
                          std::unordered_map<std::string, uint32_t>& next_number) {
    uint32_t& n = next_number[p.base + '.' + p.ext];
    if (n == 0) n = 1;
    for (;; ++n) {
        const std::string tail = "~" + std::to_string(n);
        if (tail.size() > base_max) return {};
        std::string name = p.base.substr(0, std::min(p.base.size(), base_max - tail.size())) + tail;
        if (!p.ext.empty()) name += '.' + p.ext;
        if (used.insert(name).second) {
            ++n;
            return name;
        }
    }
}

// Memory holds the names given now, and the gone entries' names that nobody has taken since.
// When gone entries pile up far beyond the directory's size, they are forgotten.
void remember(const std::vector<std::string>& hosts, const std::vector<std::string>& names, name_memory& memory) {
    constexpr size_t gone_kept_max = 4096;
    name_memory now;
    std::unordered_set<std::string_view> given;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (names[i].empty()) continue;
        now.emplace(hosts[i], names[i]);
        given.insert(names[i]);
    }
    if (memory.size() <= now.size() + gone_kept_max) {
        for (auto& [host, dos] : memory) {
            if (!now.contains(host) && !given.contains(dos)) now.emplace(host, std::move(dos));
        }
    }
    memory = std::move(now);
}

// Fills `out` (8 or 3 characters) from one part of a pattern. false for a character no name has.
bool pattern_part(std::string_view part, char* out, size_t width) {
    size_t i = 0;
    for (char ch : part) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == '*') {
            while (i < width) out[i++] = '?';
            continue;  // DOS ignores what follows a star within its part, but it must be valid
        }
        if (c != '?' && !is_name_char(c)) return false;
        if (i < width) out[i++] = upper(c);
    }
    return true;
}

}  // namespace

bool is_name_char(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string fitting_name(std::string_view host_name) {
    const size_t dot = host_name.find('.');
    const std::string_view base = host_name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
    if (base.empty() || base.size() > base_max) return {};
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > ext_max)) return {};
    std::string out;
    for (char c : base) {
        if (!is_name_char(static_cast<uint8_t>(c))) return {};
        out += upper(static_cast<uint8_t>(c));
    }
    if (dot == std::string_view::npos) return out;
    out += '.';
    for (char c : ext) {
        if (!is_name_char(static_cast<uint8_t>(c))) return {};  // a second dot lands here too
        out += upper(static_cast<uint8_t>(c));
    }
    return out;
}

namespace {

// The names of short_names; `memory` (when given) holds the names shown before and nothing else.
std::vector<std::string> name_entries(const std::vector<std::string>& sorted_host_names, const name_memory* memory) {
    const size_t n = sorted_host_names.size();
    std::vector<std::string> names(n);
    std::unordered_set<std::string> used;
    used.reserve(n + (memory ? memory->size() : 0));
    if (memory && !memory->empty()) {
        for (size_t i = 0; i < n; ++i) {
            const auto it = memory->find(sorted_host_names[i]);
            if (it != memory->end() && used.insert(it->second).second) names[i] = it->second;
        }
        // A generated name of an entry that has gone stays taken; a kept name is the entry's own,
        // and passes to whatever has that name now.
        std::unordered_set<std::string_view> present(sorted_host_names.begin(), sorted_host_names.end());
        for (const auto& [host, dos] : *memory) {
            if (!present.contains(host) && dos != fitting_name(host)) used.insert(dos);
        }
    }
    std::vector<std::string> fitting(n);
    std::unordered_map<std::string, int> holders;  // how many entries fit as each name
    holders.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        fitting[i] = fitting_name(sorted_host_names[i]);
        if (!fitting[i].empty()) ++holders[fitting[i]];
    }
    // Kept names before generated ones, so a generated one never takes a name an entry has;
    // every member of a colliding group gets a generated name.
    for (size_t i = 0; i < n; ++i) {
        if (names[i].empty() && !fitting[i].empty() && holders[fitting[i]] == 1 && used.insert(fitting[i]).second)
            names[i] = fitting[i];
    }
    std::unordered_map<std::string, uint32_t> next_number;
    for (size_t i = 0; i < n; ++i) {
        if (names[i].empty()) names[i] = numbered_name(parts_for_short_name(sorted_host_names[i]), used, next_number);
    }
    return names;
}

}  // namespace

// With nothing shown before there is nothing to remember either.
std::vector<std::string> short_names(const std::vector<std::string>& sorted_host_names) {
    return name_entries(sorted_host_names, nullptr);
}

std::vector<std::string> short_names(const std::vector<std::string>& sorted_host_names, name_memory& memory) {
    std::vector<std::string> names = name_entries(sorted_host_names, &memory);
    remember(sorted_host_names, names, memory);
    return names;
}

fcb_name name_form(std::string_view dos_name) {
    fcb_name out;
    out.fill(' ');
    if (dos_name == "." || dos_name == "..") {
        for (size_t i = 0; i < dos_name.size(); ++i) out[i] = '.';
        return out;
    }
    const size_t dot = dos_name.find('.');
    const std::string_view base = dos_name.substr(0, dot);
    for (size_t i = 0; i < base.size() && i < base_max; ++i) out[i] = base[i];
    if (dot != std::string_view::npos) {
        const std::string_view ext = dos_name.substr(dot + 1);
        for (size_t i = 0; i < ext.size() && i < ext_max; ++i) out[base_max + i] = ext[i];
    }
    return out;
}

bool pattern_form(std::string_view pattern, fcb_name& out) {
    if (pattern == "." || pattern == "..") {
        out = name_form(pattern);
        return true;
    }
    if (pattern.empty()) return false;
    const size_t dot = pattern.find('.');
    if (dot != std::string_view::npos && pattern.find('.', dot + 1) != std::string_view::npos) return false;
    out.fill(' ');
    const std::string_view base = pattern.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    return pattern_part(base, out.data(), base_max) && pattern_part(ext, out.data() + base_max, ext_max);
}

bool matches(const fcb_name& pattern, const fcb_name& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace pc::dos_names
