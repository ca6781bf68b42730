// Command-line options described by tables: the host's and each program's own. One reader turns
// the arguments into typed values, and the same rows give the help text, the message for a value
// an option does not take and the shell's completion, so none of them can say something else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

enum class option_kind : uint8_t {
    flag,    // --read-only: given or not, never with a value
    text,    // --keys=FILE: any text, left to whoever uses it
    word,    // --ice=auto|on|off: one of the option's words
    number,  // --scale=N: a whole number from `low` to `high`, or one of the option's words (auto)
    drive,   // --drive=X=DIR: a drive letter, '=' and a host directory
    bytes,   // --pack-budget=BYTES: a number of bytes, K, M or G (1024, 1024^2, 1024^3) after it or none
};

// What the shell's completion offers for the value.
enum class option_completion : uint8_t { values, files, folders };

// A word an option takes and the number it stands for (an enumerator of the setting it chooses).
struct option_word {
    std::string_view word;
    int32_t value;
    bool shown = true;  // false: taken too, but never offered (--placement=center)
};

struct option_row {
    std::string_view name;  // without the leading "--"
    option_kind kind;
    std::string_view help;             // "" for --help and --version, which the help lists together
    std::string_view value_name = {};  // text and drive: what the help shows after '=' (FILE, X=DIR)
    std::span<const option_word> words = {};
    int32_t low = 0, high = 0;                       // number
    std::span<const std::string_view> offered = {};  // number: the values the completion offers
    option_completion completes = option_completion::values;
    bool implies_headless = false;  // no display is opened unless --display is given too
    std::string_view alias = {};    // another name it is taken by (--colours), never shown
    // A word refused is "unknown NOUN 'VALUE' (the words)" rather than "--NAME takes the words".
    std::string_view noun = {};
    // word: the word "--NAME" alone stands for (--modern is --modern=on); "" when a value is needed.
    std::string_view bare = {};
};

using option_table = std::span<const option_row>;

// An option as given, its value read.
struct option_value {
    std::string text;    // the value as given; a drive's host directory; "" for a flag
    int32_t number = 0;  // the word's value or the whole number; a drive's letter, in upper case
    uint64_t bytes = 0;  // a number of bytes
};

// The options given, in the order given.
class option_values {
public:
    void add(std::string_view name, option_value value);
    // The value given last (a later one overrides an earlier), or nullptr when not given.
    const option_value* find(std::string_view name) const;
    // Every value given for the option (--drive may come more than once), in order.
    std::vector<const option_value*> every(std::string_view name) const;

private:
    std::vector<std::pair<std::string, option_value>> given_;
};

// A number of bytes as a bytes option takes it: digits, then optionally K, M or G (1024, 1024^2,
// 1024^3); nullopt for anything else or past 2^63.
std::optional<uint64_t> byte_count_of(std::string_view text);

// `value` as the option takes it; false with the refusal's message in `error`.
bool read_option_value(const option_row& row, std::string_view value, option_value& out, std::string& error);

// Reads options from argv[1] on, each "--name" or "--name=value" read by the first row of that
// name in `tables`, up to the first argument that does not start with "--"; "--" ends them and is
// passed over. The index of the first other argument, or -1 with `error` set.
int read_options(int argc, char** argv, std::span<const option_table> tables, option_values& out, std::string& error);

// What the help shows after the option's name: "=auto|on|off", "=auto|N", "=FILE", "" for a flag,
// "[=on|off]" for a word that may stand alone.
std::string value_synopsis(const option_row& row);
// One "  --name=VALUE  what it does" line per option, the descriptions in one column; then the
// options with no description of their own on one line ("  --help, --version").
std::string options_help(std::span<const option_table> tables);

}  // namespace pc
