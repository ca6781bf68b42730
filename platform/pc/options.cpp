/*
 * Turns command-line arguments into typed values, and words both the help and the refusals from
 * the same option rows. read_options finds the row for each argument, passes the value's text to
 * read_option_value and stores the result in option_values under the row's own name, where find
 * and every look it up afterwards. A kind of option has a case in read_option_value, refusal and
 * value_synopsis, so a new kind has to be added to all three.
 */
#include "platform/pc/options.h"

#include <algorithm>

#include "platform/text/libc.h"

namespace pc {

namespace {

// "a", "a or b", "a, b or c": the shown words of an option.
std::string either_of(std::span<const option_word> words) {
    std::vector<std::string_view> shown;
    for (const option_word& w : words)
        if (w.shown) shown.push_back(w.word);
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) out += i + 1 == shown.size() ? " or " : ", ";
        out += shown[i];
    }
    return out;
}

// Words the message for a value read_option_value has just refused. Flag and text values are never
// refused, so those kinds end at the empty string.
std::string refusal(const option_row& row, std::string_view value) {
    const std::string option = "--" + std::string(row.name);
    switch (row.kind) {
    case option_kind::word:
        if (!row.noun.empty())
            return "unknown " + std::string(row.noun) + " '" + std::string(value) + "' (" + either_of(row.words) + ")";
        return option + " takes " + either_of(row.words);
    case option_kind::number:
        // With the word auto and a range of 1 to 8 this reads "--scale takes auto or a whole
        // number from 1 to 8".
        return option + " takes " + (row.words.empty() ? "" : either_of(row.words) + " or ") + "a whole number from " +
               std::to_string(row.low) + " to " + std::to_string(row.high);
    case option_kind::drive:
        return option + " takes " + std::string(row.value_name) + ", a drive letter and a host directory";
    case option_kind::bytes: return option + " takes a number of bytes, with K, M or G after it or none";
    case option_kind::flag:
    case option_kind::text: break;  // every value is taken
    }
    return {};
}

// An exact, case-sensitive match. Hidden words match too, as `shown` only decides what messages
// and help list.
const option_word* word_named(const option_row& row, std::string_view value) {
    for (const option_word& w : row.words)
        if (w.word == value) return &w;
    return nullptr;
}

// Decimal digits alone, no more of them than the largest value has: no sign, no blanks, nothing
// after them.
bool read_whole_number(const option_row& row, std::string_view value, int32_t& number) {
    // With a high of 100, "007" passes and reads as 7, while "0007" is refused for its length
    // alone.
    const size_t most_digits = std::to_string(row.high).size();
    if (value.empty() || value.size() > most_digits) return false;
    if (!std::all_of(value.begin(), value.end(), [](char c) { return isdigit(c); })) return false;
    const char* p = value.data();
    // The bound is computed in 64 bits, so adding one cannot overflow even when high is the
    // largest int32_t.
    const int64_t n = read_digits(p, int64_t{row.high} + 1, value.data() + value.size());
    if (n < row.low || n > row.high) return false;
    number = static_cast<int32_t>(n);
    return true;
}

// "c=/games" gives number 'C' and text "/games"; "c=" is too short, so the directory is never
// empty.
bool read_drive(std::string_view value, option_value& out) {
    if (value.size() < 3 || value[1] != '=' || !isalpha(static_cast<unsigned char>(value[0]))) return false;
    out.number = toupper(static_cast<unsigned char>(value[0]));
    out.text = std::string(value.substr(2));
    return true;
}

// The first row of that name (or alias) in the tables.
const option_row* row_named(std::string_view name, std::span<const option_table> tables) {
    // Tables are searched in the order passed, so a name in an earlier table hides the same name
    // in a later one.
    for (const option_table table : tables)
        for (const option_row& row : table)
            if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    return nullptr;
}

}  // namespace

// A repeated option is appended, not replaced: every needs all its values, and find relies on the
// order.
void option_values::add(std::string_view name, option_value value) { given_.emplace_back(name, std::move(value)); }

// Searches from the back so the latest value wins. The pointer leads into given_, and a later add
// may move the elements, so finish adding before keeping one.
const option_value* option_values::find(std::string_view name) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

std::vector<const option_value*> option_values::every(std::string_view name) const {
    std::vector<const option_value*> out;
    // Bound by reference, so the addresses collected are those of the stored values and not of a
    // loop copy.
    for (const auto& [given_name, value] : given_)
        if (given_name == name) out.push_back(&value);
    return out;
}

std::optional<uint64_t> byte_count_of(std::string_view text) {
    constexpr std::string_view units = "KMG";
    int shift = 0;
    if (!text.empty() && units.find(text.back()) != std::string_view::npos) {
        // K, M and G shift by 10, 20 and 30 bits. Lower-case letters are not units and fail the
        // digit check below.
        shift = 10 * (1 + static_cast<int>(units.find(text.back())));
        text.remove_suffix(1);
    }
    // A lone "K" is empty by now and refused. Nineteen digits stay below 10^19, which fits in 64
    // bits, so the sum below cannot wrap.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint64_t n = 0;
    for (char c : text) n = n * 10 + static_cast<uint64_t>(c - '0');
    // Tested before shifting, so no bits are lost: for G the limit is 2^33, and "8589934592G"
    // gives exactly 2^63.
    if (n > (uint64_t{1} << (63 - shift))) return std::nullopt;
    return n << shift;
}

bool read_option_value(const option_row& row, std::string_view value, option_value& out, std::string& error) {
    // Starts from the whole text with the other fields zero, so nothing from an earlier use of
    // `out` remains.
    out = {std::string(value), 0};
    bool taken = true;
    switch (row.kind) {
    case option_kind::flag:
    case option_kind::text: break;
    case option_kind::word:
        if (const option_word* w = word_named(row, value))
            out.number = w->value;
        else
            taken = false;
        break;
    case option_kind::number:
        // Words are tried before digits, so a word's number need not lie between low and high.
        if (const option_word* w = word_named(row, value))
            out.number = w->value;
        else
            taken = read_whole_number(row, value, out.number);
        break;
    // Replaces the text set above with the directory alone.
    case option_kind::drive: taken = read_drive(value, out); break;
    case option_kind::bytes: {
        const std::optional<uint64_t> n = byte_count_of(value);
        taken = n.has_value();
        out.bytes = n.value_or(0);
        break;
    }
    }
    if (!taken) error = refusal(row, value);
    return taken;
}

// Options read before a failure stay in `out`, so a caller getting -1 should not take it as empty.
int read_options(int argc, char** argv, std::span<const option_table> tables, option_values& out, std::string& error) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return i + 1;
        if (!argument.starts_with("--")) break;
        // --name or --name=value: a flag never has the '=', any other option has it unless its
        // row gives the word it stands for alone.
        const size_t equals = argument.find('=');
        const bool has_value = equals != std::string_view::npos;
        // Only the first '=' splits the argument: "--drive=C=/games" has it at 7, giving the name
        // "drive" (5 characters from 2) and the value "C=/games".
        const option_row* row = row_named(argument.substr(2, has_value ? equals - 2 : argument.npos), tables);
        const bool may_stand_alone = row && (row->kind == option_kind::flag || !row->bare.empty());
        // One message serves an unknown name, a flag with a value and a missing value. The row is
        // tested first because the later tests and the code below dereference it.
        if (!row || (row->kind == option_kind::flag && has_value) || (!has_value && !may_stand_alone)) {
            error = "unknown option " + std::string(argument);
            return -1;
        }
        option_value value;
        const std::string_view given = has_value ? argument.substr(equals + 1) : row->bare;
        if (!read_option_value(*row, given, value, error)) return -1;
        // Stored under the row's name even when the alias was typed, so lookups need only the one
        // name.
        out.add(row->name, std::move(value));
    }
    // Equals argc when every argument was an option.
    return i;
}

std::string value_synopsis(const option_row& row) {
    std::string words;
    for (const option_word& w : row.words)
        if (w.shown) words += (words.empty() ? "" : "|") + std::string(w.word);
    switch (row.kind) {
    case option_kind::flag: return "";
    // The brackets mark a value that may be left out, which `bare` allows.
    case option_kind::word: return row.bare.empty() ? "=" + words : "[=" + words + "]";
    case option_kind::number: return "=" + words + (words.empty() ? "" : "|") + "N";
    case option_kind::text:
    case option_kind::drive:
    case option_kind::bytes: break;
    }
    return "=" + std::string(row.value_name.empty() ? "VALUE" : row.value_name);
}

std::string options_help(std::span<const option_table> tables) {
    std::string out, plain;
    for (const option_table table : tables) {
        for (const option_row& row : table) {
            const std::string option = "--" + std::string(row.name) + value_synopsis(row);
            if (row.help.empty()) {
                plain += (plain.empty() ? "  " : ", ") + option;
                continue;
            }
            // Descriptions start in one column; a longer option pushes its own along.
            constexpr size_t option_width = 18;
            // "--scale=auto|N" has 14 characters and gets 4 spaces; one of 18 or more gets none,
            // which also keeps the unsigned subtraction from wrapping.
            const size_t padding = option.size() < option_width ? option_width - option.size() : 0;
            out += "  " + option + std::string(padding, ' ') + "  " + std::string(row.help) + "\n";
        }
    }
    return plain.empty() ? out : out + plain + "\n";
}

}  // namespace pc
