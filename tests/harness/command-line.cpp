// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "command-line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "process.h"

// Turns the harness's arguments into an Options, and an Options into the words that start vecsum.
// parse settles the mode from the first word, or else reads all the words as an ordinary run.
// command belongs after a parse that succeeded, as it resolves the program stored there; where
// that fails, it returns the message and leaves its output vector as it was.
const char usage[] = "usage: vecsum_cases [--row=NAME] [--via=WORD]... PATH-TO-VECSUM\n"
                     "           runs every row, or the one named; the --via words, an emulator\n"
                     "           and its arguments, come before vecsum on its command line\n"
                     "       vecsum_cases --list\n"
                     "           prints each row's name and labels, a tab between, one row a line\n"
                     "       vecsum_cases --rows NAME...\n"
                     "           checks that the NAMEs are the table's rows, in order\n"
                     "       vecsum_cases --segments PATH\n"
                     "           prints the program headers of the ELF file PATH as the harness reads them\n";

namespace {

// Whether WORD is OPTION followed by its value, which goes to VALUE.
bool option(const std::string &word, const std::string &option, std::string &value)
{
    if (word.compare(0, option.size(), option) != 0) {
        return false;
    }
    value = word.substr(option.size());
    return true;
}

}  // namespace

bool parse(const std::vector<std::string> &words, Options &o)
{
    // A mode word counts only in first place, and settles the parse there; "--list" allows nothing
    // after it.
    if (!words.empty() && words[0] == "--list") {
        o.mode = Options::Mode::List;
        return words.size() == 1;
    }
    if (!words.empty() && words[0] == "--segments") {
        o.mode = Options::Mode::Segments;
        // A wrong number of words leaves the program empty, so the one test below refuses that and
        // an empty PATH alike.
        o.program = words.size() == 2 ? words[1] : "";
        return !o.program.empty();
    }
    if (!words.empty() && words[0] == "--rows") {
        o.mode = Options::Mode::Rows;
        o.names.assign(words.begin() + 1, words.end());
        return true;
    }
    for (const std::string &w : words) {
        std::string value;
        if (option(w, "--via=", value)) {
            o.via.push_back(value);
        } else if (option(w, "--row=", value)) {
            o.row = value;
        } else if (o.program.empty()) {
            // The first word that is no option is the path, and a second is refused: "--via=a
            // --via=b /x" gives via {a, b} and program "/x".
            o.program = w;
        } else {
            return false;
        }
    }
    return !o.program.empty();
}

std::string command(const Options &o, std::vector<std::string> &words)
{
    // Given a null buffer, realpath allocates its result, which must be freed once the vector has
    // its copy.
    char *real = realpath(o.program.c_str(), nullptr);
    if (real == nullptr) {
        return o.program + ": " + std::strerror(errno);
    }
    words = o.via;
    words.emplace_back(real);
    std::free(real);
    if (!o.via.empty()) {
        // Without --via words, words[0] is vecsum's real path and needs no search.
        words[0] = on_path(o.via[0]);
    }
    return "";
}
