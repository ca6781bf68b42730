// Writes the bash completion of both programs (tools/completions/marlview.bash) from their option
// tables: the host's and each program's own, as --help lists them.
//   make_completion            the script, on standard output
//   make_completion --check F  status 0 when F is that script, 1 (and the first difference) when not
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "marlview/shell/shell.h"
#include "platform/host/host_options.h"
#include "platform/pc/program.h"
#include "tamblo/player.h"

namespace {

const std::vector<const pc::program_info*> programs{&marl::shell::program(), &tamblo::program()};

std::string quoted_words(const pc::option_row& row) {
    std::string words;
    const auto add = [&](std::string_view w) { words += (words.empty() ? "" : " ") + std::string(w); };
    for (const pc::option_word& w : row.words)
        if (w.shown) add(w.word);
    for (std::string_view w : row.offered) add(w);
    return words;
}

// What the option lists offer: "--name=" for an option with a value, "--name" for a flag.
std::string offered_name(const pc::option_row& row) {
    return "--" + std::string(row.name) + (row.kind == pc::option_kind::flag ? "" : "=");
}

std::string names_of(pc::option_table table) {
    std::string out;
    for (const pc::option_row& row : table) out += (out.empty() ? "" : " ") + offered_name(row);
    return out;
}

// The case arm completing the option's value, or "" for a flag.
std::string value_arm(const pc::option_row& row) {
    if (row.kind == pc::option_kind::flag) return "";
    const std::string name = "--" + std::string(row.name);
    std::string pattern = name + "=*";
    if (!row.alias.empty()) pattern += " | --" + std::string(row.alias) + "=*";
    if (row.kind == pc::option_kind::drive) {
        // --drive=X=DIR: the folder comes after the letter and its '='.
        const std::string at = std::to_string(name.size() + 3);
        return "    " + name + "=?=*) COMPREPLY=($(compgen -P \"${cur:0:" + at + "}\" -d -- \"${cur:" + at +
               "}\")) ;;\n";
    }
    std::string what;
    switch (row.completes) {
    case pc::option_completion::values: what = "-W \"" + quoted_words(row) + "\""; break;
    case pc::option_completion::files: what = "-f"; break;
    case pc::option_completion::folders: what = "-d"; break;
    }
    return "    " + pattern + ") COMPREPLY=($(compgen -P \"${cur%%=*}=\" " + what + " -- \"${cur#*=}\")) ;;\n";
}

std::string value_arms() {
    std::vector<pc::option_table> tables{pc::host::host_option_table()};
    for (const pc::program_info* p : programs) tables.push_back(p->extra);
    std::set<std::string_view> done;
    std::string out;
    for (const pc::option_table table : tables)
        for (const pc::option_row& row : table)
            if (done.insert(row.name).second) out += value_arm(row);
    return out;
}

// A program's DOS arguments: the files its pattern names and folders, or every file.
std::string operand_arm(const pc::program_info& p) {
    if (p.operands.empty()) return "";
    return "        " + std::string(p.name) + ") COMPREPLY=($(compgen -f -X '!" + std::string(p.operands) +
           "' -- \"$cur\") $(compgen -d -- \"$cur\")) ;;\n";
}

std::string script() {
    std::string s =
        "# bash completion for marlview and tamblo: host options, the programs' own options, their values.\n"
        "# Installed once under each program's name. Written by tools/make_completion.cpp from the option\n"
        "# tables (a test checks it): change the tables, then run build/tools/make_completion > this file.\n\n";
    s += "_marl_host_options=\"" + names_of(pc::host::host_option_table()) + "\"\n\n";
    s += "_marl_complete() {\n"
         "    # The whole word under the cursor: bash splits words at '=' itself, which the values need.\n"
         "    local line=\"${COMP_LINE:0:COMP_POINT}\" cur extra\n"
         "    cur=\"${line##*[[:space:]]}\"\n"
         "    case \"$1\" in\n";
    for (const pc::program_info* p : programs)
        s += "    " + std::string(p->name) + ") extra=\"" + names_of(p->extra) + "\" ;;\n";
    s += "    esac\n"
         "    COMPREPLY=()\n"
         "    case \"$cur\" in\n";
    s += value_arms();
    s += "    --*) COMPREPLY=($(compgen -W \"$_marl_host_options $extra\" -- \"$cur\")) ;;\n"
         "    *)\n"
         "        # A PLACE, or what --render takes: files, packs and folders alike; tamblo's FLI files.\n"
         "        case \"$1\" in\n";
    for (const pc::program_info* p : programs) s += operand_arm(*p);
    s += "        *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
         "        esac\n"
         "        ;;\n"
         "    esac\n"
         "    # An option that takes a value goes on without a space.\n"
         "    if [ ${#COMPREPLY[@]} -eq 1 ] && [ \"${COMPREPLY[0]%=}\" != \"${COMPREPLY[0]}\" ]; then\n"
         "        compopt -o nospace 2> /dev/null\n"
         "    fi\n"
         "    [ ${#COMPREPLY[@]} -eq 1 ] && [ -d \"${COMPREPLY[0]##*=}\" ] && compopt -o nospace 2> /dev/null\n"
         "    # Give back only the part after the last '=' when bash takes that part as the word.\n"
         "    if [[ \"$cur\" == *=* && \"$COMP_WORDBREAKS\" == *=* ]]; then\n"
         "        local i\n"
         "        for i in \"${!COMPREPLY[@]}\"; do COMPREPLY[i]=\"${COMPREPLY[i]#\"${cur%=*}=\"}\"; done\n"
         "    fi\n"
         "    return 0\n"
         "}\n\n";
    s += "complete -F _marl_complete";
    for (const pc::program_info* p : programs) s += " " + std::string(p->name);
    return s + "\n";
}

int check(const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::string have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string want = script();
    if (in && have == want) return 0;
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
    if (at == want.size()) {
        std::fprintf(stderr, "make_completion: %s has more after the end of what the option tables make\n", file);
        return 1;
    }
    // The line where they part, as the tables make it.
    const size_t from = at == 0 || want.rfind('\n', at - 1) == std::string::npos ? 0 : want.rfind('\n', at - 1) + 1;
    const size_t to = want.find('\n', at);
    std::fprintf(
        stderr, "make_completion: %s is not what the option tables make; line %zu should read:\n%s\n", file,
        static_cast<size_t>(std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(from), '\n')) + 1,
        want.substr(from, to - from).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--check") return check(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: make_completion [--check FILE]\n");
        return 2;
    }
    std::fputs(script().c_str(), stdout);
    return 0;
}
