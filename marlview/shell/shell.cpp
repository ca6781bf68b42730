/*
 * Takes the program from its command line to the key loop. dos_entry turns the given options into
 * settings, then either makes a gallery or a rendering and returns a status, or calls start for
 * the interactive browser. start makes the wanted folder current, loads and draws the list and
 * loops on main_loop, which sends a key to dispatch_key or dispatch_scan. These share wherec,
 * which says what field has the focus and so what a key does; check_where hands the focus back to
 * the list.
 */
#include "marlview/shell/shell.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/browser/actions.h"
#include "marlview/browser/exits.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/screens.h"
#include "marlview/browser/status.h"
#include "marlview/convert/gallery.h"
#include "marlview/convert/render.h"
#include "marlview/display/art_look.h"
#include "marlview/display/display.h"
#include "marlview/display/font_choice.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace marl::shell {

using namespace marl::browser;

namespace {

// The program's own options, each beside the setting it chooses.
constexpr std::array<pc::option_row, 18> extra_options = {
    display::font_option,          display::render_option,
    display::render_format_option, display::render_aspect_option,
    display::render_scale_option,  display::pack_budget_option,
    display::batch_budget_option,  display::skip_existing_option,
    display::gallery_option,       display::gallery_viewer_option,
    display::ice_option,           display::letter_spacing_option,
    display::baud_option,          display::mode_option,
    ansi::modern_option,           ansi::lines_option,
    ansi::columns_option,          browser::delete_option,
};

// The viewing settings of the options given (their values already read by the options' table).
void take_settings() {
    // These two go back to their defaults first; the settings below that are read with a plain if
    // stay as they were when their option is absent.
    display::playback_baud = display::default_baud;
    browser::delete_mode = browser::delete_way::trash;
    if (const pc::option_value* v = pc::given_option("ice"))
        display::ice = static_cast<display::ice_setting>(v->number);
    if (const pc::option_value* v = pc::given_option("letter-spacing"))
        display::letter_spacing = static_cast<display::spacing_setting>(v->number);
    if (const pc::option_value* v = pc::given_option("render-aspect"))
        display::render_aspect = static_cast<display::aspect_setting>(v->number);
    if (const pc::option_value* v = pc::given_option("render-scale"))
        display::render_scale = static_cast<int>(v->number);
    if (const pc::option_value* v = pc::given_option("baud")) display::playback_baud = static_cast<uint32_t>(v->number);
    const pc::option_value* modern = pc::given_option("modern");
    ansi::modern = !modern || modern->number != 0;
    const pc::option_value* lines = pc::given_option("lines");
    // No --lines, or --lines=0, means the largest buffer with note_cut on; --lines=500 gives a
    // buffer of 500 lines and turns note_cut off.
    ansi::note_cut = !lines || lines->number == 0;
    ansi::buf_lines = ansi::note_cut ? ansi::max_buf_lines : static_cast<int16_t>(lines->number);
    const pc::option_value* columns = pc::given_option("columns");
    ansi::columns_setting = columns ? static_cast<int16_t>(columns->number) : int16_t{80};
    const pc::option_value* mode = pc::given_option("mode");
    // Modes are numbered from 0 to view_modes - 1, so view_modes itself stands for the automatic
    // choice, which begins in the 80x25 view.
    display::auto_mode = !mode || mode->number == display::view_modes;
    display::first_view_mode = display::auto_mode ? display::view_80x25 : static_cast<int16_t>(mode->number);
    if (const pc::option_value* v = pc::given_option("delete"))
        browser::delete_mode = static_cast<browser::delete_way>(v->number);
}

// The unpacking budgets of a batch or gallery, as given.
display::unpack_budgets budgets_given() {
    display::unpack_budgets budgets;
    if (const pc::option_value* v = pc::given_option("pack-budget")) budgets.per_pack = v->bytes;
    if (const pc::option_value* v = pc::given_option("batch-budget")) budgets.per_batch = v->bytes;
    return budgets;
}

// --render=DIR/ FILE...: every file into the folder, in the form --render-format names.
int render_into_folder(const std::string& folder, int argc, char** argv) {
    display::render_form form = display::render_form::png;
    if (const pc::option_value* named = pc::given_option("render-format"))
        form = static_cast<display::render_form>(named->number);
    const std::vector<std::string> files(argv + 1, argv + argc);
    return display::render_files(folder, files, form, budgets_given(),
                                 pc::given_option("render-skip-existing") != nullptr);
}

// The options only a folder OUT takes.
constexpr std::array<const char*, 4> folder_options = {"render-format", "pack-budget", "batch-budget",
                                                       "render-skip-existing"};

// The first of folder_options given, or nullptr.
const char* folder_option_given() {
    for (const char* name : folder_options)
        if (pc::given_option(name)) return name;
    return nullptr;
}

int render(const std::string& out, int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "marlview: --render=OUT needs the FILE to interpret\n");
        return pc::exit_status::bad_usage;
    }
    // The folder case leaves first: below it OUT is a single file, and the options in
    // folder_options are refused rather than ignored.
    if (display::names_a_folder(out)) return render_into_folder(out, argc, argv);
    if (pc::given_option("render-format")) {
        std::fprintf(stderr,
                     "marlview: --render-format goes with a folder (--render=DIR/); OUT's extension names its form\n");
        return pc::exit_status::bad_usage;
    }
    // --render-format has been dealt with above, so this names one of the other three.
    if (const char* name = folder_option_given()) {
        std::fprintf(stderr, "marlview: --%s goes with a folder (--render=DIR/)\n", name);
        return pc::exit_status::bad_usage;
    }
    return display::render_file(out, argv[1]);
}

// --gallery=DIR/ PLACE...: the site of the packs, folders and files given.
int gallery(const std::string& folder, int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "marlview: --gallery=DIR/ needs the PACK, FOLDER or FILE to show\n");
        return pc::exit_status::bad_usage;
    }
    // dos_entry looks at --gallery first, so a --render given with it has to be caught here.
    if (pc::given_option("render")) {
        std::fprintf(stderr, "marlview: --gallery and --render go alone\n");
        return pc::exit_status::bad_usage;
    }
    const std::vector<std::string> places(argv + 1, argv + argc);
    display::gallery_settings settings{budgets_given(), {}};
    if (const pc::option_value* viewer = pc::given_option("gallery-viewer")) settings.viewer = viewer->text;
    return display::make_gallery(folder, places, settings);
}

// --font's NAME; false, with the refusal on the error output, for one it does not hold.
bool take_font() {
    const pc::option_value* v = pc::given_option("font");
    if (!v) return true;
    const std::optional<int32_t> index = display::font_word(v->text);
    if (!index) {
        std::fprintf(stderr, "marlview: unknown font '%s' (%s)\n", pc::visible_text(v->text).c_str(),
                     display::font_words_list().c_str());
        return false;
    }
    // Set only once the name is known, so a refused one leaves the setting as it was.
    display::font_setting = *index;
    return true;
}

int dos_entry(int argc, char** argv) {
    take_settings();
    if (!take_font()) return pc::exit_status::bad_usage;
    if (const pc::option_value* out = pc::given_option("gallery")) return gallery(out->text, argc, argv);
    // Reached only without --gallery, so the viewer option is refused even when --render is given.
    if (pc::given_option("gallery-viewer")) {
        std::fprintf(stderr, "marlview: --gallery-viewer goes with --gallery=DIR/\n");
        return pc::exit_status::bad_usage;
    }
    if (const pc::option_value* out = pc::given_option("render")) return render(out->text, argc, argv);
    if (const char* name = folder_option_given()) {
        std::fprintf(stderr, "marlview: --%s goes with --render=DIR/\n", name);
        return pc::exit_status::bad_usage;
    }
    // start never returns, so no status is needed after it.
    start(argc >= 2 ? argv[1] : nullptr);
}

// Makes the folder PLACE names current: a directory or archive itself, or a file's folder. The
// file's 8.3 name for a file, "" for a folder; nullopt when PLACE names neither.
std::optional<std::string> go_to_place(const char* place) {
    const std::string dos = pc::dos_path_of_argument(place);
    // A wildcard would let findfirst below match some other file, so it is refused.
    if (dos.empty() || dos.find_first_of("*?") != std::string::npos) return std::nullopt;
    // Drives count from 0 for A, so "D:" gives 3. The drive must be current before the search
    // below, whose pattern may hold no drive or folder.
    if (dos.size() >= 2 && dos[1] == ':') pc::setdisk(pc::toupper(static_cast<unsigned char>(dos[0])) - 'A');
    if (pc::chdir(dos.c_str()) == 0) return std::string();
    // "D:\ART\A.ANS" is A.ANS in D:\ART, "D:\A.ANS" in D:\ and "D:A.ANS" or "A.ANS" in the current one.
    const size_t cut = dos.find_last_of("\\/");
    // name_at is where the file name starts: 7 in "D:\ART\A.ANS", 3 in "D:\A.ANS", 2 in "D:A.ANS"
    // and 0 in "A.ANS".
    const size_t name_at = cut != std::string::npos ? cut + 1 : dos.size() >= 2 && dos[1] == ':' ? 2 : 0;
    std::string folder = dos.substr(0, name_at);
    // The separator at the end goes, "D:\ART\" becoming "D:\ART", but stays in a root: "D:\"
    // without it would mean the drive's current folder, and a lone "\" would become empty.
    if (folder.size() > 1 && folder.back() != ':' && folder[folder.size() - 2] != ':') folder.pop_back();
    // A bare "D:" needs no chdir: the drive was selected above and its current folder is the one
    // meant.
    if (!folder.empty() && folder.back() != ':' && pc::chdir(folder.c_str()) != 0) return std::nullopt;
    const std::string name = dos.substr(name_at);
    pc::ffblk f;
    // Directories and system entries are not asked for, so a match is a file.
    constexpr int any_file = pc::fa::read_only | pc::fa::hidden | pc::fa::archive;
    if (name.empty() || pc::findfirst(name.c_str(), &f, any_file) != 0) return std::nullopt;
    return std::string(f.ff_name);
}

// Viewing modes in the order Down steps through them (display::view_80x25 first).
void step_view_mode(int16_t step) {
    using display::view_mode, display::view_modes;
    // Adding view_modes keeps the sum from going negative, since % would then give a negative
    // result: one step up from mode 0 reaches view_modes - 1.
    view_mode = static_cast<int16_t>((view_mode + step + view_modes) % view_modes);
    display::auto_mode = false;
    print_vmode();
    select_vmode();
}

void change_drive(int letter) {
    // Relies on the upper-casing in main_loop: 'C' gives 2.
    const int drive = letter - 'A';
    // The return value of setdisk does not tell whether the drive exists, so the current drive is
    // read back and compared.
    pc::setdisk(drive);
    if (pc::getdisk() != drive) return;  // no such drive: nothing changes, the field keeps the focus
    unselect_drive();
    nuke_q();
    load_current_dir();
    refresh_filez();
    select_filez();
    wherec = focus_list;
    print_vmode();
    print_cur_drive();
    tell_if_cut();
}

void enter_mask(int key) {
    // The editor reads the key again as the first character of the mask.
    pc::ungetch(key);
    // On 0 the list and the focus stay as they are.
    if (read_mask() == 0) return;
    unselect_mask();
    nuke_q();
    load_current_dir();
    refresh_filez();
    select_filez();
    wherec = focus_list;
    tell_if_cut();
}

void dispatch_key(int key) {
    switch (key) {
    case pc::key_char::enter:
        if (wherec == focus_list) enter_handler();
        return;
    case pc::key_char::escape: done();
    // Returning here keeps these two from reaching the mask field as the first character of a
    // mask.
    case '+':
    case '-': return;
    // The digits work as arrows whichever field has the focus, since they are taken before the
    // drive and mask tests.
    case '8':
        check_where();
        cursor_up();
        return;
    case '2':
        check_where();
        cursor_down();
        return;
    case '4': cursor_left(); return;
    case '6': cursor_right(); return;
    default: break;
    }
    if (wherec == focus_drive && pc::isalpha(key))
        change_drive(key);
    else if (wherec == focus_mask)
        enter_mask(key);
}

// Extended keys by scan code.
void dispatch_scan(int scan) {
    switch (scan) {
    case pc::scan::home:
        check_where();
        home();
        break;
    case pc::scan::up:
        // In this field the focus stays and the key steps the mode; from any other field the list
        // takes the focus first.
        if (wherec == focus_view_mode)
            step_view_mode(-1);
        else {
            check_where();
            cursor_up();
        }
        break;
    case pc::scan::page_up:
        check_where();
        page_up();
        break;
    // Left and right skip check_where, so cursor_left and cursor_right still see the field that
    // has the focus.
    case pc::scan::left: cursor_left(); break;
    case pc::scan::right: cursor_right(); break;
    case pc::scan::end:
        check_where();
        end();
        break;
    case pc::scan::down:
        if (wherec == focus_view_mode)
            step_view_mode(1);
        else {
            check_where();
            cursor_down();
        }
        break;
    case pc::scan::page_down:
        check_where();
        page_down();
        break;
    case pc::scan::del: delete_file(); break;
    default: break;
    }
}

}  // namespace

const pc::program_info& program() {
    // Static, so the reference handed out stays valid after the return.
    static constexpr pc::program_info info{
        "marlview",
        "[PLACE] (a folder, an archive or a file to start at; FILE with --render=OUT; "
        "FILE, PACK or FOLDER... with --render=DIR/ or --gallery=DIR/)",
        extra_options, dos_entry};
    return info;
}

void main() { start(nullptr); }

void start(const char* place) {
    // Has to come before go_to_place, which may change both the drive and the directory.
    record_start_dir();
    std::string file;
    if (place) {
        const std::optional<std::string> found = go_to_place(place);
        if (!found) {
            pc::eprintf("marlview: \"%s\" is no folder, archive or file\n", place);
            pc::exit(pc::exit_status::bad_usage);
        }
        file = *found;
    }
    pc::set_cursor_shape(pc::cursor_hidden);
    load_main();
    load_current_dir();
    display::view_mode = display::first_view_mode;
    refresh_filez();
    select_filez();
    print_vmode();
    print_cur_drive();
    wherec = focus_list;
    // The name is empty both for a folder and when no PLACE was given; then the browser just waits
    // for keys.
    if (!file.empty())
        view_at_start(file.c_str());
    else
        tell_if_cut();
    for (;;) main_loop();
}

void main_loop() {
    const int key = pc::toupper(pc::getch());
    // An extended key arrives as 0 and then its scan code. Both must be read in this call, or the
    // code would be taken for a character in the next one.
    if (key == 0)
        dispatch_scan(pc::getch());
    else
        dispatch_key(key);
}

void check_where() {
    if (wherec == focus_list) return;
    wherec = focus_list;
    select_filez();
    // All three fields are unselected without asking which one had the focus.
    unselect_vmode();
    unselect_mask();
    unselect_drive();
}

}  // namespace marl::shell
