// The script commands: one table of each command's name, the shape of its arguments, its
// handler and its line of help, from which the runner runs a line and --help lists them.
//
//   sim::ScriptContext context{shell};
//   if (auto error = sim::runScriptCommand(context, "tap 50 65")) std::cerr << *error;
#pragma once

#include "common/result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Shell;

// What a command's handler works on: the shell, and the run's quit flag.
struct ScriptContext {
    Shell& shell;
    bool quit = false;
};

// One script command: how its line splits into arguments, what runs it, and its line of help.
struct ScriptCommand {
    enum class Shape {
        Words,        // exactly `words` words
        WordsAndText, // `words` words, then the rest of the line (spaces kept) as one more
        Quoted,       // at least `words` words; a double-quoted run is one word
    };
    std::string_view name;
    std::string_view arguments; // as the help shows them: "X Y", "CODE MESSAGE"
    Shape shape;
    std::size_t words;
    common::Status (*run)(ScriptContext& context, const std::vector<std::string>& args);
    std::string_view help;
};

// Every command, in the order the help lists them.
std::span<const ScriptCommand> scriptCommands();
// The commands as `--help` lists them, one per line.
std::string scriptCommandHelp();

// Runs one command line (not empty, not a comment).
[[nodiscard]] common::Status runScriptCommand(ScriptContext& context, const std::string& line);

} // namespace sim
