// A stage on a virtual clock with a scratch resource directory of generated pictures, and
// the debug log captured, for the display engine's tests.
#pragma once

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/display.h"
#include "platform/display/picture_files.h"
#include "support/scratch.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora_test {

// A solid picture with a 1-pixel border of another colour (to see where edges land).
inline platform::Picture solid(int w, int h, std::uint32_t argb) {
    platform::Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w * h), argb)};
    return p;
}

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratchDir("res");
        previous = platform::setLogSink([this](std::string_view l) { logLines.emplace_back(l); });
    }
    void TearDown() override {
        stage.reset();
        platform::setLogSink(previous);
    }
    platform::Stage& makeStage(double scale = 1, double w = 320, double h = 568) {
        stage = std::make_unique<platform::Stage>(loop, platform::StageConfig{w, h, scale, {dir}});
        return *stage;
    }
    void write(const std::string& file, const platform::Picture& p) {
        ASSERT_TRUE(platform::writePicture(dir + "/" + file, p)) << file;
    }
    // The pixel at content coordinates as 0xAARRGGBB (premultiplied, as drawn).
    std::uint32_t pixelAt(double x, double y) {
        stage->render();
        const int px = int(x * stage->pixelScale()), py = int(y * stage->pixelScale());
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            stage->pixels() + std::ptrdiff_t(py) * stage->stride());
        return row[px];
    }
    bool logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    std::unique_ptr<platform::Stage> stage;
    std::string dir;
    std::vector<std::string> logLines;
    platform::LogSink previous;
};

} // namespace velmora_test
