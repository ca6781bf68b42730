// The tree of an archive: entry names decoded and kept inside it, folders given or implied by
// paths, 8.3 names by the rules of host names, and the listing of one folder as DOS shows it.
#include <algorithm>
#include <string_view>

#include "platform/dos/archive_internal.h"
#include "platform/dos/names.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc::dos {
namespace {

// An entry's name as UTF-8: newer archives store UTF-8, older ones the PC's code page.
std::string decoded_name(std::string_view raw) {
    if (is_utf8(raw)) return std::string(raw);
    std::string out;
    for (char c : raw) append_utf8_of_cp437(out, static_cast<uint8_t>(c));
    return out;
}

// The name of an entry as its header has it; nullptr when libarchive gives none (bytes it cannot
// convert from the charset the header claims: no UTF-8 under ZIP's UTF-8 flag).
const char* entry_name(archive_entry* e) {
    if (const char* raw = archive_entry_pathname(e)) return raw;
    return archive_entry_pathname_utf8(e);
}

// The folders and name of an entry inside the archive: "/" and "\" separate, an absolute name
// starts at the root, "." is nothing and ".." goes up no further than the root.
std::vector<std::string> components_of(std::string_view name) {
    std::vector<std::string> out;
    out.reserve(4);  // most names are a file in a folder or two: no growing for them
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.emplace_back(part);
        }
        start = end + 1;
    }
    return out;
}

// Entries worth probing for an archive inside: reading the start of an entry makes libarchive
// unpack a block of it, which for every entry of a large pack would cost more than listing it.
bool named_like_archive(std::string_view name) {
    constexpr std::array<std::string_view, 14> extensions = {".zip", ".lzh", ".lha", ".rar", ".7z",  ".cab", ".tar",
                                                             ".tgz", ".gz",  ".bz2", ".xz",  ".tbz", ".txz", ".zst"};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace

uint32_t tree_builder::folder_named(uint32_t folder, const std::string& name) {
    const auto [it, made] = index.try_emplace({folder, name}, static_cast<uint32_t>(nodes.size()));
    if (!made) return it->second;
    archive_node n;
    n.name = name;
    n.folder = true;
    nodes.push_back(std::move(n));
    nodes[folder].children.push_back(it->second);
    return it->second;
}

uint32_t tree_builder::place(const std::vector<std::string>& parts, bool folder) {
    uint32_t at = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) at = folder_named(at, parts[i]);
    if (folder) return folder_named(at, parts.back());
    const auto file = static_cast<uint32_t>(nodes.size());
    archive_node n;
    n.name = parts.back();
    nodes.push_back(std::move(n));
    nodes[at].children.push_back(file);
    return file;
}

void name_children(std::vector<archive_node>& nodes) {
    for (archive_node& folder : nodes) {
        if (!folder.folder) continue;
        std::stable_sort(folder.children.begin(), folder.children.end(),
                         [&](uint32_t a, uint32_t b) { return nodes[a].name < nodes[b].name; });
        std::vector<std::string> names;
        names.reserve(folder.children.size());
        for (uint32_t c : folder.children) names.push_back(nodes[c].name);
        const std::vector<std::string> short_names = dos_names::short_names(names);
        for (size_t i = 0; i < folder.children.size(); ++i) nodes[folder.children[i]].dos_name = short_names[i];
        for (uint32_t c : folder.children) {
            if (!nodes[c].dos_name.empty())
                folder.by_dos_name.push_back(c);
            else
                ++nodes[0].links_left_out;  // no 8.3 name can show it
        }
        std::stable_sort(folder.by_dos_name.begin(), folder.by_dos_name.end(),
                         [&](uint32_t a, uint32_t b) { return nodes[a].dos_name < nodes[b].dos_name; });
    }
}

void add_entry(archive* a, archive_entry* e, int64_t ordinal, int depth, tree_builder& tree) {
    const mode_t type = archive_entry_filetype(e);
    const char* raw = entry_name(e);
    const bool folder = type == AE_IFDIR;
    const std::vector<std::string> parts = raw ? components_of(decoded_name(raw)) : std::vector<std::string>{};
    // A folder naming the root ("./" of a tar) leaves nothing out.
    if (folder && raw && parts.empty()) return;
    if (!raw) {
        ++tree.nodes[0].unnamed_left_out;
        return;
    }
    if (parts.empty() || archive_entry_hardlink(e) || (!folder && type != AE_IFREG)) {
        ++tree.nodes[0].links_left_out;
        return;
    }
    const uint32_t at = tree.place(parts, folder);
    if (folder) return;
    archive_node& n = tree.nodes[at];
    n.entry = ordinal;
    n.encrypted = archive_entry_is_encrypted(e) != 0;
    n.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0)) : 0;
    if (depth < archive_depth_max && !n.encrypted && named_like_archive(n.name)) {
        n.nested = probe_nested(a, n.nested_format);
    }
}

int64_t child_named(const std::vector<archive_node>& nodes, uint32_t folder, const std::string& dos_name) {
    if (folder >= nodes.size()) return -1;
    const std::vector<uint32_t>& listed = nodes[folder].by_dos_name;
    const auto it = std::lower_bound(listed.begin(), listed.end(), dos_name,
                                     [&](uint32_t c, const std::string& name) { return nodes[c].dos_name < name; });
    return it != listed.end() && nodes[*it].dos_name == dos_name ? static_cast<int64_t>(*it) : -1;
}

uint8_t attributes_of_node(const archive_node& n) {
    const uint8_t hidden = n.name.starts_with('.') ? fa::hidden : 0;
    return static_cast<uint8_t>(hidden | fa::read_only | (n.folder || n.nested ? fa::directory : fa::archive));
}

std::vector<dir_entry> list_folder(const level& at) {
    std::vector<dir_entry> out;
    if (!at.archive || at.node >= at.archive->nodes.size()) return out;
    for (const uint32_t c : at.archive->nodes[at.node].children) {
        const archive_node& n = at.archive->nodes[c];
        if (n.dos_name.empty()) continue;
        const bool shown_as_file = !n.folder && !n.nested;
        const uint32_t size = shown_as_file ? static_cast<uint32_t>(std::min<uint64_t>(n.size, UINT32_MAX)) : 0;
        out.push_back({n.name, n.dos_name, attributes_of_node(n), size});
    }
    return out;
}

}  // namespace pc::dos
