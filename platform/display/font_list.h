// The font names the platform offers: the installed families of the platform's font set (the
// faces text is drawn with), sorted and without repeats, which the app writes to the debug log at start for the developer; and
// the faces a text is drawn with, run by run, with the glyphs that no face had (drawn as
// boxes).
//
//   for (const auto& name : platform::fontNames()) platform::log(name);
//   for (const auto& run : platform::fontRuns("サーキット", "AverageMono-Bold", 14)) ...
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> fontNames();

struct FontRun {
    std::string text;   // the run's part of the text
    std::string family; // the face's family
    bool monospace = false;
    int missingGlyphs = 0;
};
// The runs of one line of text in the named font at size, in logical order.
std::vector<FontRun> fontRuns(const std::string& text, const std::string& font, double size);

} // namespace platform
