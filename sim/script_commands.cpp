/*
 * Turns one script line into a call on the shell. runScriptCommand takes the line's first word,
 * finds its row in the COMMANDS table, splits the line in the way that row's shape asks and hands
 * the arguments to the row's function. The split checks the argument count first, so those
 * functions index their arguments without testing the size. They parse and check the values, then
 * act through the shell in the context, and a failure comes back as a Status whose text names the
 * command. The help text is built from the same table.
 */
#include "sim/script_commands.h"

#include "sim/script.h"

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/display/picture_files.h"
#include "platform/window/window.h"
#include "sim/shell.h"

#include "common/result.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Splits off the first `count` words; the rest of the line (spaces kept) is the last part.
std::vector<std::string> split(const std::string& line, std::size_t count, std::string& rest) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (words.size() < count) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        // The line ran out early: fewer than count words are returned, and the caller has to check
        // the size.
        if (at >= line.size()) break;
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    // Only the one space that ends the last word is dropped; further spaces belong to the text.
    // With a count of 2, "type 2  a b" (two spaces after the 2) gives the words "type" and "2" and
    // the rest " a b".
    if (at < line.size() && line[at] == ' ') ++at;
    rest = at < line.size() ? line.substr(at) : std::string();
    return words;
}

// Splits at any whitespace and gives quotes no meaning; it serves to find the command's name,
// while arguments go through quotedWords or split.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Words as `words` splits them, where a double-quoted run is part of one word ("First Lap"
// is one argument) and, inside quotes, \" and \\ stand for a quote and a backslash.
common::Result<std::vector<std::string>> quotedWords(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A backslash before any other character is kept as it stands, so "a\b" in quotes
            // still holds its backslash. Outside quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) out.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before the next word
            // is built in it.
            word.clear();
            inWord = false;
        } else {
            // Set before the quote is looked at, so that "" counts as a word and yields an empty
            // argument. A quote may also open or close inside a word: a" b"c is the single word "a
            // bc".
            inWord = true;
            if (c == '"') {
                quoted = true;
            } else {
                word += c;
            }
        }
    }
    if (quoted) return common::fail("a quote is not closed", common::ErrorKind::Invalid);
    if (inWord) out.push_back(std::move(word));
    return out;
}

// The system's reason, when the write fails, after the command's own words.
common::Status writeFile(const std::string& path, const std::string& text) {
    // Cleared so that a reason found below comes from this write and not from some earlier call.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so an error that shows up only then, such as a full disk, is
    // still seen by the test below.
    out.close();
    if (out) return {};
    // The stream can fail without setting errno; the message then goes without a system reason.
    if (errno == 0) return common::fail("cannot write \"" + path + "\"");
    return common::failErrno("cannot write \"" + path + "\"");
}

// Pretty-prints with an indent of two. The replace handler puts a replacement character where a
// string holds invalid UTF-8; the default handler would throw instead.
std::string jsonText(const platform::Json& j) {
    return j.dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n";
}

using Args = std::vector<std::string>;
using Outcome = common::Status;

Outcome badValue(std::string_view command, const char* what, const std::string& text) {
    return common::fail(std::string(command) + ": bad " + what + " \"" + text + "\"");
}

// Like readInteger, writes out only on success, and on failure returns an error that names the
// command and quotes the text.
Outcome readNumber(std::string_view command, const std::string& text, const char* what,
                   double& out) {
    auto v = parseNumber(text);
    if (!v) return badValue(command, what, text);
    out = *v;
    return {};
}

Outcome readInteger(std::string_view command, const std::string& text, const char* what,
                    long long& out) {
    auto v = parseInteger(text);
    if (!v) return badValue(command, what, text);
    out = *v;
    return {};
}

Outcome runClock(ScriptContext& c, const Args& a) {
    std::tm tm{};
    std::istringstream in(a[0]);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    // The peek rejects anything left after the seconds, so a date with trailing text fails instead
    // of being cut short.
    if (in.fail() || in.peek() != EOF)
        return common::fail("clock: bad date and time \"" + a[0] + "\" (YYYY-MM-DDTHH:MM:SS)");
    // A negative value makes mktime work out for itself whether daylight saving time applies on
    // that date; the zero from the initialisation would claim that it does not.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == -1) return common::fail("clock: bad date and time \"" + a[0] + "\"");
    c.shell.loop().setWallTime(t);
    return {};
}

Outcome runWait(ScriptContext& c, const Args& a) {
    long long ms = 0;
    if (auto e = readInteger("wait", a[0], "duration", ms); !e) return e;
    // The clock is not turned back by a wait; zero is accepted.
    if (ms < 0) return badValue("wait", "duration", a[0]);
    c.shell.wait(ms);
    return {};
}

Outcome runSettle(ScriptContext& c, const Args&) {
    const auto limit = ScriptRunner::SETTLE_LIMIT_MS;
    // A false result means the time limit passed with work still in flight; the message counts
    // what is left and gives the limit in whole seconds.
    if (!c.shell.loop().settle(limit))
        return common::fail("settle: " + std::to_string(c.shell.loop().workInFlight()) +
                            " requests still in flight after " + std::to_string(limit / 1000) +
                            " s");
    return {};
}

Outcome runLocation(ScriptContext& c, const Args& a) {
    double speed = 0;
    if (auto e = readNumber("location", a[0], "speed", speed); !e) return e;
    if (speed < 0) return badValue("location", "speed", a[0]);
    // False when the run has no scripted location source, so a script that relies on its own
    // locations fails here instead of carrying on without them.
    if (!c.shell.deliverLocation(speed))
        return common::fail("location: this run's locations are not scripted");
    return {};
}

Outcome runLocationError(ScriptContext& c, const Args& a) {
    long long code = 0;
    if (auto e = readInteger("location-error", a[0], "code", code); !e) return e;
    if (!c.shell.deliverLocationError(int(code), a[1]))
        return common::fail("location-error: this run's locations are not scripted");
    return {};
}

Outcome runTouch(ScriptContext& c, const Args& a) {
    const auto phase = platform::touchPhaseNamed(a[0]);
    if (!phase) return common::fail("touch: bad phase \"" + a[0] + "\"");
    double x = 0, y = 0;
    if (auto e = readNumber("touch", a[1], "x", x); !e) return e;
    // Both coordinates are parsed before the touch is sent, so a bad Y delivers nothing.
    if (auto e = readNumber("touch", a[2], "y", y); !e) return e;
    c.shell.touch(*phase, x, y);
    return {};
}

Outcome runTap(ScriptContext& c, const Args& a) {
    double x = 0, y = 0;
    if (auto e = readNumber("tap", a[0], "x", x); !e) return e;
    if (auto e = readNumber("tap", a[1], "y", y); !e) return e;
    // The two phases follow each other at the same point with no wait between them. To hold a
    // touch for some time, a script uses touch began, wait and touch ended.
    c.shell.touch(platform::TouchPhase::Began, x, y);
    c.shell.touch(platform::TouchPhase::Ended, x, y);
    return {};
}

Outcome runAlert(ScriptContext& c, const Args& a) {
    long long n = 0;
    if (auto e = readInteger("alert", a[0], "button", n); !e) return e;
    platform::NativeUi& ui = c.shell.ui();
    if (ui.alerts().empty()) return common::fail("alert: no alert is open");
    // The range is tested on the long long before the cast and before press is called: 4294967297
    // would otherwise typically narrow to 1 and press the first button. The alert is known to be
    // open here, so the message can name the last one in the list.
    if (n < 1 || n > 3 || !ui.press(int(n)))
        return common::fail("alert: the alert \"" + ui.alerts().back().title + "\" has no button " +
                            a[0]);
    return {};
}

Outcome runType(ScriptContext& c, const Args& a) {
    long long n = 0;
    if (auto e = readInteger("type", a[0], "field", n); !e) return e;
    // The upper bound keeps the cast to int from changing the number; whether such a field exists
    // is for the type call to tell.
    if (n < 1 || n > 100000 || !c.shell.ui().type(int(n), a[1]))
        return common::fail("type: there is no text field " + a[0]);
    return {};
}

Outcome runOrientation(ScriptContext& c, const Args& a) {
    // Names are checked here so that a misspelt one fails the script before it reaches the stage.
    if (!platform::Stage::isOrientationName(a[0]))
        return common::fail("orientation: unknown orientation \"" + a[0] + "\"");
    c.shell.stage().setOrientation(a[0]);
    return {};
}

Outcome runProvider(ScriptContext& c, const Args& a) {
    // A missing provider is logged and the script goes on, unlike laps and runs, which fail when
    // their function is not set.
    if (!c.shell.provider) {
        platform::log("provider: no provider is loaded");
        return {};
    }
    // The first argument is the name, present because the table asks for at least one word; the
    // rest, possibly none, are passed on. The error keeps its kind and only gains the command's
    // name in front.
    if (common::Status shown = c.shell.provider(a[0], Args(a.begin() + 1, a.end())); !shown)
        return common::fail("provider: " + shown.error(), shown.kind());
    return {};
}

Outcome runLaps(ScriptContext& c, const Args&) {
    if (!c.shell.laps) return common::fail("laps: no app is running");
    if (common::Status shown = c.shell.laps(); !shown)
        return common::fail("laps: " + shown.error(), shown.kind());
    return {};
}

Outcome runRuns(ScriptContext& c, const Args&) {
    if (!c.shell.runs) return common::fail("runs: no app is running");
    if (common::Status shown = c.shell.runs(); !shown)
        return common::fail("runs: " + shown.error(), shown.kind());
    return {};
}

Outcome runScreenshot(ScriptContext& c, const Args& a) {
    if (!c.shell.stage().writePng(a[0]))
        return common::fail("screenshot: cannot write \"" + a[0] + "\"");
    return {};
}

Outcome runWindowScreenshot(ScriptContext& c, const Args& a) {
    // What the window shows, read back through the window's renderer.
    platform::Window* window = c.shell.window();
    if (!window) return common::fail("window-screenshot: this run has no window");
    window->present();
    platform::Picture p{window->shownWidth(), window->shownHeight(), window->readBack()};
    if (!platform::writePicture(a[0], p))
        return common::fail("window-screenshot: cannot write \"" + a[0] + "\"");
    return {};
}

Outcome runDump(ScriptContext& c, const Args& a) {
    // The JSON text is complete before writeFile opens the file, so the old content is not
    // truncated until there is something to replace it.
    if (common::Status written = writeFile(a[0], jsonText(c.shell.dump())); !written)
        return common::fail("dump: " + written.error(), written.kind());
    return {};
}

Outcome runPreferences(ScriptContext& c, const Args& a) {
    if (common::Status written = writeFile(a[0], jsonText(c.shell.preferences())); !written)
        return common::fail("preferences: " + written.error(), written.kind());
    return {};
}

Outcome runQuit(ScriptContext& c, const Args&) {
    // Only raises the flag; the script runner reads it after this line and stops there.
    c.quit = true;
    return {};
}

using Shape = ScriptCommand::Shape;

// Each row holds the name, the arguments as the help shows them, the shape, a word count, the
// function and the help. The count means different things by shape: the exact number of arguments
// for Words, the number before the free text for WordsAndText, the least number for Quoted. A
// function may index only what its row guarantees: type has a count of 1 and reads a[0] and a[1],
// the second being the text. Rows appear in the help in this order.
const ScriptCommand COMMANDS[] = {
    {"clock", "YYYY-MM-DDTHH:MM:SS", Shape::Words, 1, runClock,
     "set the local date and time of the clock"},
    {"wait", "MS", Shape::Words, 1, runWait,
     "advance the clock by MS milliseconds, running frames, timers and animations"},
    {"settle", "", Shape::Words, 0, runSettle, "run until no request is in flight"},
    {"location", "SPEED", Shape::Words, 1, runLocation,
     "deliver a location event of SPEED metres per second"},
    {"location-error", "CODE MESSAGE", Shape::WordsAndText, 1, runLocationError,
     "deliver a location error event"},
    {"touch", "began|moved|ended|cancelled X Y", Shape::Words, 3, runTouch,
     "one touch event at content coordinates"},
    {"tap", "X Y", Shape::Words, 2, runTap, "a touch that begins and ends at X Y"},
    {"alert", "N", Shape::Words, 1, runAlert, "press button N (from 1) of the topmost alert"},
    {"type", "N TEXT", Shape::WordsAndText, 1, runType,
     "set the text of text field N (from 1, in creation order) and end its editing"},
    {"orientation", "NAME", Shape::Words, 1, runOrientation,
     "turn the device (portrait, landscapeLeft, landscapeRight, portraitUpsideDown, faceUp, "
     "faceDown)"},
    {"provider", "NAME [ARG ...]", Shape::Quoted, 1, runProvider,
     "show the provider's NAME: dashboard, leaderboards, achievements, friends, news, "
     "unlock_achievement NAME POINTS, post_highscore SCORE; \"a b\" is one argument"},
    {"laps", "", Shape::Words, 0, runLaps,
     "show the laps screen (fails while no circuit is active)"},
    {"runs", "", Shape::Words, 0, runRuns,
     "show the runs screen: this outing's performance runs and the best of each kind ever"},
    {"screenshot", "FILE.png", Shape::Words, 1, runScreenshot, "render the frame to a PNG file"},
    {"window-screenshot", "FILE.png", Shape::Words, 1, runWindowScreenshot,
     "write what the window shows to a PNG file (window runs only)"},
    {"dump", "FILE.json", Shape::Words, 1, runDump,
     "write the display tree, the open alerts and the text fields as JSON"},
    {"preferences", "FILE.json", Shape::Words, 1, runPreferences,
     "write every key of the preference store with its value as JSON"},
    {"quit", "", Shape::Words, 0, runQuit, "end the run"},
};

// The match is exact, including case. The pointer refers to the static table, so it stays valid
// for the whole run.
const ScriptCommand* findCommand(std::string_view name) {
    for (const ScriptCommand& command : COMMANDS)
        if (command.name == name) return &command;
    return nullptr;
}

// The arguments of a line as the command's shape splits them (the command's name left off),
// or the error text.
Outcome splitArguments(const ScriptCommand& command, const std::string& line, Args& args) {
    const std::string name(command.name);
    switch (command.shape) {
    case Shape::Words: {
        // Quotes work here too, so a file name with spaces can be given to screenshot as one
        // argument.
        auto quoted = quotedWords(line);
        if (!quoted) return common::fail(name + ": " + quoted.error(), quoted.kind());
        // The first word is the command's name, which is left out of the arguments.
        args.assign(quoted->begin() + 1, quoted->end());
        const std::size_t n = command.words;
        if (args.size() != n)
            return common::fail(name + " takes " + std::to_string(n) + " argument" +
                                (n == 1 ? "" : "s"));
        return {};
    }
    case Shape::WordsAndText: {
        std::string rest;
        // One more word than the count is split off, because the command's name is still at the
        // front; the erase below removes it.
        args = split(line, command.words + 1, rest);
        args.erase(args.begin());
        if (args.size() < command.words)
            return common::fail(name + " takes " + std::string(command.arguments));
        // A text that opens with a quote is one quoted argument, as for every other command;
        // otherwise it is the rest of the line as it stands, spaces kept.
        if (rest.starts_with('"')) {
            auto quoted = quotedWords(rest);
            if (!quoted) return common::fail(name + ": " + quoted.error(), quoted.kind());
            // Both tests are needed. "a" b makes two words, while "a"b makes the single word ab
            // and is caught only because the line does not end with a quote. A space after the
            // closing quote fails as well.
            if (quoted->size() != 1 || !rest.ends_with('"'))
                return common::fail(name + ": the quoted text must end the line");
            rest = std::move(quoted->front());
        }
        // The text is added even when empty: "type 1" gives the arguments "1" and "", which sets
        // the field to an empty text.
        args.push_back(std::move(rest));
        return {};
    }
    case Shape::Quoted: {
        auto quoted = quotedWords(line);
        if (!quoted) return common::fail(name + ": " + quoted.error(), quoted.kind());
        args.assign(quoted->begin() + 1, quoted->end());
        // The count is only a lower limit here; extra arguments are kept for the command to judge.
        if (args.size() < command.words)
            return common::fail(name + " takes " + std::string(command.arguments));
        return {};
    }
    }
    return {};
}

} // namespace

std::span<const ScriptCommand> scriptCommands() {
    return COMMANDS;
}

std::string scriptCommandHelp() {
    // Two columns: the command with its arguments, then its help wrapped beside it.
    constexpr std::size_t LINE = 92;
    std::size_t width = 0;
    for (const ScriptCommand& c : COMMANDS)
        width = std::max(width, c.name.size() + (c.arguments.empty() ? 0 : c.arguments.size() + 1));
    // Two spaces of indent, the widest command, two spaces of gap. The widest is touch with its
    // arguments, 37 characters, so the help starts after 41 and has 51 left of the 92.
    const std::size_t column = 2 + width + 2;
    auto entry = [&](const std::string& usage, std::string_view help) {
        // The padding is an unsigned subtraction, so usage must not be longer than the measured
        // width. The table's rows were measured above; the two entries added by hand at the end
        // were not and have to stay shorter than the widest row.
        std::string out = "  " + usage + std::string(column - 2 - usage.size(), ' ');
        std::size_t at = column;
        // The braces matter: with parentheses around help, this line would declare a function
        // instead of a stream.
        std::istringstream words(std::string{help});
        bool first = true;
        for (std::string word; words >> word; first = false) {
            // The 1 is the space before the word, so a line may fill all 92 columns but not pass
            // them. The first word is exempt, since a break before it would leave the command
            // without help beside it.
            if (!first && at + 1 + word.size() > LINE) {
                out += "\n" + std::string(column, ' ');
                at = column;
            } else if (!first) {
                out += ' ';
                ++at;
            }
            out += word;
            at += word.size();
        }
        return out + "\n";
    };
    std::string out;
    for (const ScriptCommand& c : COMMANDS) {
        std::string usage(c.name);
        if (!c.arguments.empty()) usage += " " + std::string(c.arguments);
        out += entry(usage, c.help);
    }
    out += entry("\"A B\"", "a double-quoted argument holds spaces; inside it \\\" is a quote "
                            "and \\\\ a backslash (a TEXT too, when it opens with a quote)");
    return out + entry("# TEXT", "a comment; empty lines are skipped too");
}

common::Status runScriptCommand(ScriptContext& context, const std::string& line) {
    // The line must hold at least one word, or there is no element 0 to read;
    // ScriptRunner::runLine skips blank lines and comments before it calls this.
    const std::string name = words(line)[0];
    const ScriptCommand* command = findCommand(name);
    if (!command) return common::fail("unknown command \"" + name + "\"");
    Args args;
    // An error here returns before the command has run, so a wrong argument count has no effect on
    // the shell.
    if (auto error = splitArguments(*command, line, args); !error) return error;
    return command->run(context, args);
}

} // namespace sim
