/*
 * Runs scripts against the demo scene, first inside the test process through the fixture's shell
 * and then through the built executable. A script either ends without an error or yields the line
 * and message of the command that stopped it, so the tests assert an empty result for success and
 * look into the error otherwise. Effects are read back from the shell: its virtual clock, its log
 * lines, its open alerts and the JSON dump of the scene. The in-process fixture tests that use its
 * shell call start() first. The tests of the executable judge exit status, output and written
 * files instead.
 */
#include "sim_fixture.h"
#include "support/param_name.h"

#include "platform/base/host_platform.h"
#include "sim/options.h"
#include "sim/script.h"
#include "sim/shell.h"
#include "sim/social_bridges.h"

#include <sys/wait.h>

#include <sstream>

namespace {

using velmora_test::DemoShell;
using velmora_test::velmora;

struct BadLine {
    const char* line;
    const char* message; // a part of the error text
};

std::ostream& operator<<(std::ostream& os, const BadLine& b) {
    return os << b.line;
}

class ScriptErrors : public DemoShell, public ::testing::WithParamInterface<BadLine> {};

TEST_P(ScriptErrors, StopAtTheirLineWithAReason) {
    start();
    const BadLine c = GetParam();
    const auto error = script(std::string("# comment\nwait 10\n") + c.line + "\nwait 10\n");
    // Must stop the test on failure, because the error is dereferenced below.
    ASSERT_TRUE(error) << c.line;
    EXPECT_EQ(error->line, 3);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    // The line after the failing one did not run.
    EXPECT_EQ(shell->loop().now(), 10);
}

// Some rows fail on the text of the line alone, others on the state of the shell or the disk: no
// alert is open, the demo has no field 9, the directory does not exist. Numbers are taken whole,
// so "2y" is a bad y and not 2.
INSTANTIATE_TEST_SUITE_P(
    All, ScriptErrors,
    ::testing::Values(
        BadLine{"jump 10", "unknown command \"jump\""}, BadLine{"wait ten", "bad duration"},
        BadLine{"wait 5 5", "takes 1 argument"}, BadLine{"wait -5", "bad duration"},
        BadLine{"location fast", "bad speed"}, BadLine{"location nan", "bad speed"},
        BadLine{"location-error x lost", "bad code"}, BadLine{"touch pressed 1 2", "bad phase"},
        BadLine{"tap 1", "takes 2 arguments"}, BadLine{"tap 1 2y", "bad y"},
        BadLine{"alert 1", "no alert is open"}, BadLine{"type 9 hello", "no text field 9"},
        BadLine{"orientation sideways", "unknown orientation"},
        BadLine{"clock 2026-13-45", "bad date and time"},
        BadLine{"screenshot /no/such/dir/x.png", "cannot write"},
        BadLine{"dump /no/such/dir/x.json", "cannot write"}, BadLine{"type", "type takes N TEXT"},
        BadLine{"provider", "provider takes NAME"},
        BadLine{"provider \"First Lap", "a quote is not closed"}, BadLine{"quit now", "takes 0"},
        BadLine{"location-error 1 \"no fix", "a quote is not closed"},
        BadLine{"type 1 \"Anna\" Berg", "the quoted text must end the line"},
        BadLine{"wait \"10", "a quote is not closed"}),
    velmora_test::PrintedName());

// Every developer key of a window run asks the provider for a show it has, with the arguments
// that show needs; F1 to F7 are all taken.
TEST(DeveloperKeys, CallShowsTheProviderHas) {
    const sim::ProviderCommand command = sim::providerCommand(nullptr);
    std::set<int> numbers;
    for (const sim::DeveloperKey& key : sim::developerKeys()) {
        numbers.insert(key.number);
        // The command answers nullopt when it accepts the show with its arguments and a text when
        // it does not, so a key with a wrong name or argument count fails here under its F number.
        EXPECT_EQ(command(key.show, key.args), std::nullopt) << "F" << key.number;
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Settle, OutlastsEveryRequestOfTheShellsHttpClient) {
    // A request ends by its deadline at the latest, so a script that settles sees the
    // request's own failure, never the limit's.
    EXPECT_GT(sim::ScriptRunner::SETTLE_LIMIT_MS, platform::HostOptions{}.httpStallTimeoutMs);
    EXPECT_GT(sim::ScriptRunner::SETTLE_LIMIT_MS, platform::HttpOptions{}.deadline());
}

TEST_F(DemoShell, WaitRunsFramesTimersAndAnimationsOnTheVirtualClock) {
    start();
    // Starting may already have drawn frames, so only the difference is judged.
    const auto before = shell->stage().framesDrawn();
    ASSERT_FALSE(script("wait 1000"));
    EXPECT_EQ(shell->loop().now(), 1000);
    // The demo's marker moves every frame, so nearly every one of the 60 frames is drawn.
    EXPECT_GE(shell->stage().framesDrawn() - before, 55u);
}

TEST_F(DemoShell, ClockSetsTheLocalDateAndTime) {
    start();
    ASSERT_FALSE(script("clock 2026-12-23T10:00:00\nwait 2000"));
    const std::time_t t = shell->loop().wallTime();
    std::tm tm{};
    // The clock command takes local time, so reading it back as local time gives the same fields
    // in whatever zone the test runs. tm_year counts from 1900, which makes 2026 read 126, and the
    // wait of 2000 ms brings the seconds to 2.
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year, 126);
    EXPECT_EQ(tm.tm_mday, 23);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_sec, 2);
}

TEST_F(DemoShell, LocationEventsReachTheSceneAndEveryErrorOpensItsOwnAlert) {
    start();
    ASSERT_FALSE(script("location 10\nlocation-error 1 GPS lost\nlocation-error 2 Still lost"));
    const platform::Json d = shell->dump();
    // The scene shows the speed multiplied by 3.6: 10 becomes "36.00".
    EXPECT_EQ(node(d["display"], "speed")->at("text"), "36.00");
    ASSERT_EQ(d["alerts"].size(), 2u);
    EXPECT_EQ(d["alerts"][0]["title"], "GPS Location Error");
    EXPECT_EQ(d["alerts"][0]["message"], "GPS lost");
    EXPECT_EQ(d["alerts"][1]["message"], "Still lost");
    // The number is the button to press, not the alert, so two open alerts need the same command
    // twice.
    ASSERT_FALSE(script("alert 1\nalert 1"));
    EXPECT_TRUE(shell->ui().alerts().empty());
}

TEST_F(DemoShell, TapsReachButtonsAndAnOpenAlertIsModal) {
    start();
    // These coordinates hit the button that counts taps; 70 80 below hits the one that opens an
    // alert.
    ASSERT_FALSE(script("tap 250 80\ntap 250 80"));
    EXPECT_EQ(node(shell->dump()["display"], "taps")->at("text"), "taps: 2");
    ASSERT_FALSE(script("tap 70 80"));
    ASSERT_EQ(shell->ui().alerts().size(), 1u);
    // With an alert open the tap is not an error: the script goes on and the counter stays at 2.
    ASSERT_FALSE(script("tap 250 80"));
    EXPECT_EQ(node(shell->dump()["display"], "taps")->at("text"), "taps: 2");
    ASSERT_FALSE(script("alert 2"));
    EXPECT_TRUE(std::find(logLines.begin(), logLines.end(), "alert: clicked 2") != logLines.end());
}

// A double-quoted argument means the same for every command: the quotes are not part of it.
TEST_F(DemoShell, QuotesAreOneRuleForEveryCommand) {
    start();
    // Past the C++ escapes, the third message is written "say \"hi\"" in the script: inside quotes
    // a backslash keeps the next quote as text. The wait shows that a quoted number is still read
    // as a number.
    ASSERT_FALSE(script("location-error 1 \"no fix\"\nlocation-error 2 lost  it \"here\"\n"
                        "location-error 3 \"say \\\"hi\\\"\"\nwait \"10\""));
    const platform::Json d = shell->dump();
    ASSERT_EQ(d["alerts"].size(), 3u);
    EXPECT_EQ(d["alerts"][0]["message"], "no fix");
    // A text that does not open with a quote stands as it is written.
    EXPECT_EQ(d["alerts"][1]["message"], "lost  it \"here\"");
    EXPECT_EQ(d["alerts"][2]["message"], "say \"hi\"");
    EXPECT_EQ(shell->loop().now(), 10);
    // Three alerts are open, so three presses are needed to answer them. The two blanks inside the
    // quoted name must survive.
    ASSERT_FALSE(script("alert 1\nalert 1\nalert 1\ntype 1 \"Anna  Berg\""));
    EXPECT_EQ(shell->dump()["textFields"][0]["text"], "Anna  Berg");
}

TEST_F(DemoShell, TypeFillsATextFieldAndDumpShowsIt) {
    start();
    // Without quotes the text is the rest of the line after the field's number, blanks included.
    ASSERT_FALSE(script("type 1 Anna Berg"));
    const platform::Json d = shell->dump();
    ASSERT_EQ(d["textFields"].size(), 1u);
    EXPECT_EQ(d["textFields"][0]["text"], "Anna Berg");
    EXPECT_EQ(d["textFields"][0]["isSecure"], false);
}

TEST_F(DemoShell, DumpWritesTheTreeAlertsAndTextFields) {
    start();
    const std::string path = dir + "/d.json";
    ASSERT_FALSE(script("dump " + path));
    const auto d = platform::decodeJson(velmora_test::readText(path));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->contains("display") && d->contains("alerts") && d->contains("textFields"));
    // The background is the first child of the root, so a demo that puts another object before it
    // breaks these checks.
    const platform::Json& bg = (*d)["display"]["children"][0];
    EXPECT_EQ(bg["kind"], "image");
    EXPECT_EQ(bg["image"], "demo_bg.jpg");
    EXPECT_EQ(bg["bounds"], platform::Json::parse("[0,0,320,568]"));
    EXPECT_EQ(bg["alpha"], 1.0);
    EXPECT_EQ(bg["isVisible"], true);
    // Every kind of object is in the demo.
    std::set<std::string> kinds;
    // A std::function, because the lambda has to call itself by name. Objects without a "children"
    // key end the descent.
    std::function<void(const platform::Json&)> walk = [&](const platform::Json& n) {
        kinds.insert(n["kind"].get<std::string>());
        if (n.contains("children"))
            for (const auto& c : n["children"])
                walk(c);
    };
    walk((*d)["display"]);
    // The sets must be equal, so a kind that is missing from the demo fails the test, and so does
    // a new one that is not listed here.
    EXPECT_EQ(kinds,
              (std::set<std::string>{"group", "image", "rect", "roundedRect", "text", "button"}));
}

TEST_F(DemoShell, PreferencesAndProviderAnswerUntilTheyAreWired) {
    start();
    const std::string path = dir + "/p.json";
    // With no provider set the command is no error, it only logs a line, and the preferences come
    // out as an empty object.
    ASSERT_FALSE(script("preferences " + path + "\nprovider dashboard 1"));
    EXPECT_EQ(platform::decodeJson(velmora_test::readText(path)), platform::Json::object());
    EXPECT_TRUE(std::find(logLines.begin(), logLines.end(), "provider: no provider is loaded") !=
                logLines.end());
    // From here on the provider's answer decides: nullopt lets the script go on, a text stops it
    // and becomes the error with "provider: " in front.
    shell->provider = [](const std::string& name,
                         const std::vector<std::string>& args) -> std::optional<std::string> {
        if (name == "leaderboards" && args.size() == 1) return std::nullopt;
        return "no section " + name;
    };
    EXPECT_FALSE(script("provider leaderboards 5"));
    const auto error = script("provider nothing");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "provider: no section nothing");
}

TEST_F(DemoShell, ProviderArgumentsMayBeQuoted) {
    start();
    std::vector<std::string> seen;
    shell->provider = [&seen](const std::string& name,
                              const std::vector<std::string>& args) -> std::optional<std::string> {
        // Each call starts the list afresh with the name, so the arguments of an earlier case
        // cannot leak into the next comparison.
        seen = {name};
        seen.insert(seen.end(), args.begin(), args.end());
        return std::nullopt;
    };
    // Runs of blanks and tabs separate words, and a trailing blank adds none, whereas a pair of
    // quotes alone gives an empty word. Inside quotes a backslash escapes a quote or another
    // backslash. Quotes may also open in the middle of a word: in Lap" "One the blank is quoted,
    // so the word goes on and becomes "Lap One".
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {R"(provider unlock_achievement "First Lap" 10)",
         {"unlock_achievement", "First Lap", "10"}},
        {"provider  post_highscore\t1,000 ", {"post_highscore", "1,000"}},
        {R"(provider unlock_achievement "say \"hi\" \\o/" "")",
         {"unlock_achievement", R"(say "hi" \o/)", ""}},
        {R"(provider unlock_achievement Lap" "One 5)", {"unlock_achievement", "Lap One", "5"}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(script(c.line)) << c.line;
        EXPECT_EQ(seen, c.words) << c.line;
    }
    const auto error = script(R"(provider unlock_achievement "First Lap 10)");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "provider: a quote is not closed");
}

TEST_F(DemoShell, QuitStopsTheScript) {
    start();
    // The test makes its own runner because it has to ask it afterwards whether a quit was
    // requested.
    sim::ScriptRunner runner(*shell);
    // The unknown command after the quit raises no error, so lines are not checked ahead of their
    // turn. The clock stops at 5, as the second wait never runs.
    ASSERT_FALSE(runner.runText("wait 5\nquit\nwait 5\njump"));
    EXPECT_TRUE(runner.quitRequested());
    EXPECT_EQ(shell->loop().now(), 5);
}

// The executable

TEST(Velmora, ScriptErrorStopsTheRunWithTheLineNumber) {
    const std::string dir = velmora_test::scratch("run");
    {
        // The inner block closes the stream, so the script is completely on disk before the
        // executable reads it.
        std::ofstream s(dir + "/bad.script");
        // The blank line counts too: the bad tap is the third line, as the message must say.
        s << "wait 10\n\ntap 10 ten\nwait 10\n";
    }
    std::string out;
    const int status = velmora_test::runCommand(
        velmora() + " --headless --data-dir " + dir + "/data --script " + dir + "/bad.script", out);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("bad.script:3: tap: bad y \"ten\""), std::string::npos) << out;
}

TEST(Velmora, HeadlessRunWritesScreenshotDumpAndDebugLog) {
    const std::string dir = velmora_test::scratch("run");
    {
        std::ofstream s(dir + "/ok.script");
        // The location error opens an alert and "alert 1" answers it, so the two files are written
        // after it has been dealt with.
        s << "wait 500\nlocation-error 1 GPS lost\nalert 1\nscreenshot " << dir
          << "/shot.png\ndump " << dir << "/d.json\nquit\n";
    }
    std::string out;
    const int status =
        velmora_test::runCommand(velmora() +
                                     " --headless --simulator --size 320x480 --scale 2 "
                                     "--data-dir " +
                                     dir + "/data --script " + dir + "/ok.script",
                                 out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/shot.png"));
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir + "/shot.png").c_str());
    // The picture is the size times the scale: 320x480 at 2 gives 640x960. Cairo returns an error
    // surface instead of null for a file it cannot read, so a broken picture shows up as a wrong
    // size here.
    EXPECT_EQ(cairo_image_surface_get_width(s), 640);
    EXPECT_EQ(cairo_image_surface_get_height(s), 960);
    cairo_surface_destroy(s);
    EXPECT_TRUE(platform::decodeJson(velmora_test::readText(dir + "/d.json")));
}

// --help describes every option of the usage lines and every script command with its
// arguments; --version names the program and its version.
TEST(Velmora, HelpDescribesEveryOptionAndScriptCommand) {
    std::string help;
    ASSERT_EQ(velmora_test::runCommand(velmora() + " --help", help), 0);
    std::istringstream usage(sim::usage());
    for (std::string word; usage >> word;) {
        // Words of the usage may carry brackets: in "[--headless]" the option starts at 1 and is
        // cut before the closing bracket. In a word without one, find_first_of gives npos, and
        // substr then takes everything to the end.
        const auto start = word.find("--");
        if (start == std::string::npos) continue;
        const std::string option = word.substr(start, word.find_first_of(" ]", start) - start);
        // The line break and indent before the option and the blank after it make this match a
        // whole entry, so a longer option that begins the same way, or a mention in running text,
        // does not count.
        EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << option;
    }
    for (const sim::ScriptCommand& c : sim::scriptCommands()) {
        std::string line = "\n  " + std::string(c.name);
        // A command without arguments adds no extra blank; the search below appends the one blank
        // that has to follow every entry.
        if (!c.arguments.empty()) line += " " + std::string(c.arguments);
        EXPECT_NE(help.find(line + " "), std::string::npos) << line;
    }
    EXPECT_NE(help.find("velmora.settings"), std::string::npos);
    EXPECT_NE(help.find(".local/share/velmora"), std::string::npos);

    std::string version;
    ASSERT_EQ(velmora_test::runCommand(velmora() + " --version", version), 0);
    EXPECT_TRUE(version.starts_with("velmora ")) << version;
    EXPECT_NE(version.find_first_of("0123456789"), std::string::npos) << version;
}

TEST(Velmora, BadOptionsAreRefused) {
    std::string out;
    // Refused options end the program with status 2, which tells them from other failures that
    // merely end nonzero.
    EXPECT_EQ(velmora_test::runCommand(velmora() + " --headless --scale zero", out), 2);
    EXPECT_NE(out.find("--scale"), std::string::npos);
    EXPECT_EQ(velmora_test::runCommand(velmora() + " --bogus", out), 2);
    EXPECT_EQ(velmora_test::runCommand(velmora() + " --headless --size 320", out), 2);
}

} // namespace

// The stage (pictures, the theme's sheets) and the files' resources look in the same place,
// with --resources and without.
TEST_F(DemoShell, ResourcesAreFoundInOnePlaceByTheStageAndTheFiles) {
    const std::string res = dir + "/res";
    std::filesystem::create_directories(res + "/cloud_assets");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a shell looks for it.
    std::ofstream(res + "/cloud_assets/mark.txt") << "ours";
    for (const bool option : {true, false}) {
        sim::Options o;
        o.headless = true;
        o.dataDir = dir + "/data";
        if (option) o.resources = {res};
        // A shell of the test's own, made from these options, which hides the fixture's member of
        // the same name; start() is not called here.
        sim::Shell shell(o);
        platform::Files& files = *shell.runtime().files;
        // The first round looks for the file written above, the second for a picture that only the
        // default resource directory can supply, as no --resources is set.
        const std::string name =
            option ? "cloud_assets/mark.txt" : "cloud_assets/mask-portrait.png";
        const auto staged = shell.stage().pathForFile(name);
        ASSERT_TRUE(staged) << name;
        EXPECT_EQ(files.pathFor(platform::FileDir::Resource, name), staged);
        EXPECT_TRUE(files.exists(platform::FileDir::Resource, name));
        // The directory the shell reports must lead to the same file, so all three ways of finding
        // a resource agree.
        EXPECT_EQ(shell.dirs().resourceDir + "/" + name, *staged);
    }
}
