/*
 * Draws one outing as a PNG or SVG picture with cairo: the map on the left, the speed over the
 * distance at the upper right and the time behind the best lap below it. plotOuting checks the
 * path's ending and the size, makes the surface, has Painter draw on it and then writes it out.
 * Painter finds the lap traces, the best lap and the top speed once, when it is built, and its
 * drawing methods share them, so that colours and speed scales agree between the panels. Without a
 * best lap the panels show the whole outing, or a note in place of the chart.
 */
#include "tools/velmora-track/plot.h"

#include "tools/velmora-track/chart.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>

namespace velmora_track {

namespace detail {

using namespace chart;

// Speeds are held in m/s and multiplied by this only where they are shown: 10 m/s is 36 km/h.
constexpr double KMH = 3.6;
constexpr double EARTH_RADIUS_M = 6371008.8; // the mean radius: the map is a few km at most
constexpr double MARGIN = 24;
// The speed colours of the map: a few steps are enough for the eye, and segments of one colour
// are drawn as one path.
constexpr int SPEED_STEPS = 48;
// The most laps legend() lists, the best one included; a low picture may hold fewer.
constexpr std::size_t LEGEND_ROWS = 24;
// Pixels paint() keeps free at the right of the charts when there are laps, with 12 more as the
// gap before them.
constexpr double LEGEND_WIDTH = 180;

// A kept fix on the map: x and y in metres east and north of the mean position, speed in m/s, t in
// the outing's seconds.
struct MapPoint {
    double x, y, speed, t;
    bool newLine; // after a gap or a lap not drawn
};

// Draws the whole picture on a cairo context it does not own. The context and the outing must both
// outlive it.
class Painter {
public:
    Painter(cairo_t* cr, const TimedOuting& outing, int width, int height)
        : _cr(cr), _text(cr), _outing(outing), _width(width), _height(height),
          _traces(lapTraces(outing)) {
        // bestLap is a lap's number, while laps and traces are reached by position: with laps
        // numbered 1, 2, 3 and a best lap of 2, _best becomes 1. It stays empty when no lap
        // carries that number.
        for (std::size_t i = 0; i < outing.laps.laps.size(); ++i)
            if (outing.laps.laps[i].number == outing.laps.bestLap) _best = i;
        // Fixes the gates left out do not count, so one false spike cannot squeeze the speed
        // scales.
        for (const auto& s : outing.fixes)
            if (s.kept() && s.fix.hasSpeed()) _topKept = std::max(_topKept, s.fix.speed);
    }

    // Paints the white ground first, as everything later goes over it, then shares out the space.
    // Each panel gets its own copy of a frame in pixels and sets the data range on it.
    void paint() {
        cairo_set_source_rgb(_cr, 1, 1, 1);
        cairo_paint(_cr);
        cairo_set_line_join(_cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(_cr, CAIRO_LINE_CAP_ROUND);
        title();
        const double top = 56 + MARGIN;
        // The map is square, held by the height left or by 38% of the width, whichever is less;
        // the 56 pixels below it are for the speed scale. At 1280x800 that is the smaller of 640
        // and 486.4, so 486.4.
        const double mapSide = std::min(_height - top - MARGIN - 56, _width * 0.38);
        const double rightX = MARGIN + mapSide + 96;
        // At 1280x800 the charts start at 606.4 and are 457.6 wide with a legend, or 649.6 without
        // one.
        const double rightW = _width - rightX - MARGIN - (hasLaps() ? LEGEND_WIDTH + 12 : 0);
        const double chartsH = _height - top - MARGIN - 40;
        map({MARGIN, top, mapSide, mapSide, 0, 1, 0, 1});
        // The two charts share their height 56 to 44, and the 24 pixels taken from each side of
        // the split leave 48 between them for the upper chart's axis labels.
        speedChart({rightX, top, rightW, chartsH * 0.56 - 24, 0, 1, 0, 1});
        deltaChart({rightX, top + chartsH * 0.56 + 24, rightW, chartsH * 0.44 - 24, 0, 1, 0, 1});
    }

private:
    // Has to hold before _best is dereferenced: the methods that do so either ask it first or are
    // called only where it was asked.
    bool hasLaps() const { return !_traces.empty() && _best; }
    // The best lap in black, the others in colours that tell neighbours apart.
    Rgb colourOf(std::size_t lap) const {
        return _best && lap == *_best ? Rgb{0.05, 0.05, 0.05} : lapColour(lap);
    }
    // The top of the speed scales: the fastest kept fix.
    double topKmh() const { return std::max(1.0, _topKept * KMH); }

    void title() {
        const timing::Summary& s = _outing.summary;
        // A path without a slash also works: find_last_of gives npos, and adding 1 wraps it to 0,
        // which takes the whole string.
        std::string name = _outing.path.substr(_outing.path.find_last_of('/') + 1);
        cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
        _text.draw(name, MARGIN, 14, 20, Text::left, true);
        // The top speed comes from the summary, not from _topKept, which sets the scales.
        std::string line = number(s.distanceM / 1000, 2) + " km in " + duration(s.durationS) +
                           "   top speed " + number(s.topSpeed * KMH, 2) + " km/h";
        if (s.windows.best2s)
            line += "   best 2 s " + number(s.windows.best2s->speed * KMH, 2) + " km/h";
        if (hasLaps()) {
            line += "   " + std::to_string(_outing.laps.laps.size()) +
                    (_outing.laps.laps.size() == 1 ? " lap" : " laps") + ", best " +
                    lapTime(_outing.laps.laps[*_best].timeS);
        }
        if (!_outing.circuitName.empty()) line = _outing.circuitName + "   " + line;
        cairo_set_source_rgb(_cr, 0.3, 0.3, 0.3);
        _text.draw(line, MARGIN, 42, 13);
    }

    // The track from above, north up, one metre the same both ways.
    void map(Frame f) {
        std::vector<MapPoint> points;
        const auto& fixes = _outing.fixes;
        // The mean position comes first, in a pass of its own, because the projection below needs
        // it as its origin.
        double lat0 = 0, lon0 = 0;
        std::size_t placed = 0;
        for (const auto& s : fixes)
            if (s.kept() && s.fix.placed()) {
                lat0 += s.fix.latitude;
                lon0 += s.fix.longitude;
                ++placed;
            }
        cairo_set_source_rgb(_cr, 0.97, 0.97, 0.97);
        cairo_rectangle(_cr, f.x, f.y, f.w, f.h);
        cairo_fill(_cr);
        // Returns before the division by placed, and before the extents, which no point would have
        // set.
        if (placed == 0) {
            cairo_set_source_rgb(_cr, 0.4, 0.4, 0.4);
            _text.draw("The track holds no positions", f.x + f.w / 2, f.y + f.h / 2, 14,
                       Text::centre);
            return;
        }
        lat0 /= static_cast<double>(placed);
        lon0 /= static_cast<double>(placed);
        // Metres per degree of longitude, which shrink with the cosine of the latitude: about
        // 111195 at the equator and half that at 60 degrees. A degree of latitude, ky, keeps the
        // full length.
        const double kx =
            EARTH_RADIUS_M * std::cos(lat0 * std::numbers::pi / 180) * std::numbers::pi / 180;
        const double ky = EARTH_RADIUS_M * std::numbers::pi / 180;
        // Started beyond any real value, so that the first point sets all four.
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        double lastT = -1e300;
        for (const auto& s : fixes) {
            if (!s.kept() || !s.fix.placed()) continue;
            const double x = (s.fix.longitude - lon0) * kx, y = (s.fix.latitude - lat0) * ky;
            // Written as a negated comparison so that a time that is not a number counts as a gap
            // too. The first point always starts a line, lastT being so far back. A fix left out
            // breaks the line only if it leaves too long a time between its neighbours.
            const bool gap = !(s.fix.timeS - lastT <= timing::MAX_WINDOW_GAP_S);
            points.push_back({x, y, s.fix.speed, s.fix.timeS, gap});
            lastT = s.fix.timeS;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        // One span serves both directions, which with the square frame keeps the shape true. A
        // track of 1200 by 800 m gets 1296 m each way; the floor of 50 m keeps a car that stood
        // still from giving a span of nothing.
        const double span = std::max({maxX - minX, maxY - minY, 50.0}) * 1.08;
        const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        f.x0 = cx - span / 2, f.x1 = cx + span / 2, f.y0 = cy - span / 2, f.y1 = cy + span / 2;

        // Grows with the map: 2.7 pixels on a map 486.4 wide, and 2.5 on one of 450 or less.
        const double width = std::max(2.5, f.w / 180);
        if (hasLaps()) {
            // Every lap in grey beneath, the best lap in its speeds on top.
            const timing::Lap& best = _outing.laps.laps[*_best];
            cairo_set_source_rgb(_cr, 0.78, 0.78, 0.78);
            // Wider than the coloured line, so that a grey edge shows on both sides of the best
            // lap.
            cairo_set_line_width(_cr, width * 1.8);
            greyLine(f, points);
            cairo_set_line_width(_cr, width);
            speedLine(f, points, best.startS, best.endS);
        } else {
            cairo_set_line_width(_cr, width);
            // Infinite bounds let the whole outing through.
            speedLine(f, points, -INFINITY, INFINITY);
        }
        // Drawn after the lines, so that the mark lies over them.
        if (hasLaps()) startFinish(f, points, kx, ky, lat0, lon0);
        scaleBar(f);
        speedScale(f);
    }

    // Uses the colour and width the caller has set. Points closer than MIN_STEP_PX to the last one
    // drawn are dropped; lastX and lastY move only with a drawn point, so many small steps add up
    // until one is drawn.
    void greyLine(const Frame& f, const std::vector<MapPoint>& points) {
        double lastX = 0, lastY = 0;
        for (const MapPoint& p : points) {
            const double x = f.px(p.x), y = f.py(p.y);
            if (p.newLine) {
                cairo_move_to(_cr, x, y);
            } else if (std::abs(x - lastX) >= MIN_STEP_PX || std::abs(y - lastY) >= MIN_STEP_PX) {
                cairo_line_to(_cr, x, y);
            } else {
                continue;
            }
            lastX = x, lastY = y;
        }
        cairo_stroke(_cr);
    }

    // The points from fromS to toS, each stretch in the colour of its speed; a run of one
    // colour is one path.
    void speedLine(const Frame& f, const std::vector<MapPoint>& points, double fromS, double toS) {
        // Back to m/s, the unit of MapPoint's speed.
        const double top = topKmh() / KMH;
        int colour = -1;
        bool open = false, inside = false;
        double lastX = 0, lastY = 0;
        for (const MapPoint& p : points) {
            if (p.t < fromS || p.t > toS) {
                // The next point within the bounds then starts a new line instead of being joined
                // to one from before the stretch was left.
                inside = false;
                continue;
            }
            const double x = f.px(p.x), y = f.py(p.y);
            // Rounds to the nearest of the steps 0 to 47: half the top speed gives 0.5 * 47 + 0.5
            // = 24, and the top speed 47.5, cut to 47.
            const int step =
                static_cast<int>(std::clamp(p.speed / top, 0.0, 1.0) * (SPEED_STEPS - 1) + 0.5);
            const bool newLine = p.newLine || !inside;
            inside = true;
            if (newLine || step != colour) {
                // cairo colours a whole path with the source set when it is stroked, so the old
                // run must be stroked before the colour changes.
                if (open) cairo_stroke(_cr);
                colour = step;
                setColour(_cr, speedColour(static_cast<double>(step) / (SPEED_STEPS - 1)));
                if (newLine)
                    cairo_move_to(_cr, x, y);
                else
                    cairo_move_to(_cr, lastX, lastY);
                open = true;
            } else if (std::abs(x - lastX) < MIN_STEP_PX && std::abs(y - lastY) < MIN_STEP_PX) {
                continue;
            }
            cairo_line_to(_cr, x, y);
            lastX = x, lastY = y;
        }
        if (open) cairo_stroke(_cr);
    }

    // A mark where the best lap starts.
    void startFinish(const Frame& f, const std::vector<MapPoint>&, double kx, double ky,
                     double lat0, double lon0) {
        // Takes the first two neighbouring fixes with positions whose times enclose the lap's
        // start, and places the mark between them. Nothing is drawn if there is no such pair. kx,
        // ky, lat0 and lon0 must be those map() projected with, or the mark would lie off the
        // track.
        const double t = _outing.laps.laps[*_best].startS;
        for (std::size_t i = 1; i < _outing.fixes.size(); ++i) {
            const auto& a = _outing.fixes[i - 1].fix;
            const auto& b = _outing.fixes[i].fix;
            if (!(a.timeS <= t && t <= b.timeS) || !a.placed() || !b.placed()) continue;
            // The share of the way from a to b: a start at 10.05 s between fixes at 10.0 and 10.2
            // s gives 0.25. Equal times would divide by zero, so a itself is taken.
            const double u = b.timeS > a.timeS ? (t - a.timeS) / (b.timeS - a.timeS) : 0;
            const double x = f.px((a.longitude + u * (b.longitude - a.longitude) - lon0) * kx);
            const double y = f.py((a.latitude + u * (b.latitude - a.latitude) - lat0) * ky);
            cairo_set_source_rgb(_cr, 0, 0, 0);
            cairo_arc(_cr, x, y, 6, 0, 2 * std::numbers::pi);
            cairo_fill(_cr);
            // A smaller white disc over the black one leaves a ring.
            cairo_set_source_rgb(_cr, 1, 1, 1);
            cairo_arc(_cr, x, y, 3, 0, 2 * std::numbers::pi);
            cairo_fill(_cr);
            cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
            _text.draw("Start/finish", x + 10, y - 8, 12, Text::left, true);
            return;
        }
    }

    // A bar of a round length in metres in the map's lower left corner.
    void scaleBar(const Frame& f) {
        const double metresPerPx = (f.x1 - f.x0) / f.w;
        const double most = metresPerPx * f.w / 4;
        // The longest round length (1, 2 or 5 times a power of ten) in a quarter of the map.
        const double power = std::pow(10, std::floor(std::log10(most)));
        const double metres = most >= 5 * power ? 5 * power : most >= 2 * power ? 2 * power : power;
        const double px = metres / metresPerPx;
        const double x = f.x + 12, y = f.y + f.h - 14;
        cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(_cr, 2);
        cairo_move_to(_cr, x, y - 5);
        cairo_line_to(_cr, x, y);
        cairo_line_to(_cr, x + px, y);
        cairo_line_to(_cr, x + px, y - 5);
        cairo_stroke(_cr);
        _text.draw(metres >= 1000 ? number(metres / 1000, 1) + " km" : number(metres, 0) + " m",
                   x + px / 2, y - 20, 11, Text::centre);
        // A fixed label will do, as the map is never turned.
        _text.draw("N \u2191", f.x + f.w - 10, f.y + 8, 13, Text::right, true);
    }

    // The map's colours with their speeds, under it.
    void speedScale(const Frame& f) {
        // Lies in the space paint() kept free below the map.
        const double y = f.y + f.h + 10, h = 12;
        for (int i = 0; i < 200; ++i) {
            setColour(_cr, speedColour(i / 199.0));
            // Each strip is half a pixel too wide, so that no pale seams show between neighbours.
            cairo_rectangle(_cr, f.x + f.w * i / 200, y, f.w / 200 + 0.5, h);
            cairo_fill(_cr);
        }
        cairo_set_source_rgb(_cr, 0.2, 0.2, 0.2);
        // Runs to topKmh(), the speed at which speedLine reaches its last colour, so a colour here
        // means the same speed as on the map.
        const auto marks = ticks(0, topKmh(), 5);
        for (double t : marks)
            _text.draw(number(t, decimalsFor(marks)), f.x + f.w * t / topKmh(), y + h + 2, 11,
                       Text::centre);
        _text.draw(hasLaps() ? "Speed on the best lap (km/h)" : "Speed (km/h)", f.x + f.w / 2,
                   y + h + 18, 12, Text::centre);
    }

    // With laps, draws them over each other by the distance from their start; without, the whole
    // outing as one line.
    void speedChart(Frame f) {
        if (!hasLaps()) {
            // The whole outing as one line, by its distance.
            f.x1 = std::max(1.0, _outing.summary.distanceM);
            // 5% of headroom keeps the fastest point off the frame's upper edge.
            f.y1 = topKmh() * 1.05;
            axes(_cr, _text, f, "Distance (m)", "Speed (km/h)");
            // polyline asks for points by index from 0 up, so the fixes to draw are first gathered
            // without holes.
            std::vector<const timing::SummarizedFix*> kept;
            for (const auto& s : _outing.fixes)
                if (s.kept() && s.fix.hasSpeed()) kept.push_back(&s);
            setColour(_cr, lapColour(0));
            cairo_set_line_width(_cr, 1.5);
            polyline(
                _cr, f, [&](std::size_t i) { return kept[i]->distanceM; },
                [&](std::size_t i) { return kept[i]->fix.speed * KMH; }, kept.size());
            return;
        }
        // Starting at 1 keeps the axis from having no length when the traces are empty.
        double longest = 1;
        for (const LapTrace& t : _traces)
            if (!t.distanceM.empty()) longest = std::max(longest, t.distanceM.back());
        f.x1 = longest;
        f.y1 = topKmh() * 1.05;
        axes(_cr, _text, f, "Distance along the lap (m)", "Speed (km/h)");
        // A clip can only be made smaller, so the state is saved here and restored before
        // legend(), which draws outside the frame.
        cairo_save(_cr);
        cairo_rectangle(_cr, f.x, f.y, f.w, f.h);
        cairo_clip(_cr);
        const std::size_t best = *_best;
        // The first pass skips the best lap and the second skips all the others.
        for (std::size_t pass = 0; pass < 2; ++pass)
            for (std::size_t lap = 0; lap < _traces.size(); ++lap) {
                // The best lap last, bold and on top.
                if ((lap == best) != (pass == 1)) continue;
                const LapTrace& t = _traces[lap];
                setColour(_cr, colourOf(lap), lap == best ? 1 : 0.75);
                cairo_set_line_width(_cr, lap == best ? 3.5 : 1.2);
                polyline(
                    _cr, f, [&](std::size_t i) { return t.distanceM[i]; },
                    [&](std::size_t i) { return t.speed[i] * KMH; }, t.distanceM.size());
            }
        cairo_restore(_cr);
        legend(f);
    }

    // A row per lap: its colour, number and time; past LEGEND_ROWS, the best and how many more.
    void legend(const Frame& f) {
        // Stops one short of LEGEND_ROWS, which leaves a row for the best lap if it comes later.
        // With 30 laps and the 28th the best, the rows are the first 23 and that one.
        std::vector<std::size_t> rows;
        const std::size_t best = *_best;
        for (std::size_t lap = 0; lap < _outing.laps.laps.size() && rows.size() + 1 < LEGEND_ROWS;
             ++lap)
            rows.push_back(lap);
        if (std::find(rows.begin(), rows.end(), best) == rows.end()) rows.push_back(best);
        // Beside the charts, where it hides none of their lines.
        const double rowH = 17;
        const double x = f.x + f.w + 12, y = f.y;
        // How many rows fit above the bottom margin, less one kept for the line that counts the
        // rest. At 800 pixels, with the chart's top at 80, that is 696 / 17, cut to 40, less 1:
        // 39. It is never below 1, so fit - 1 below cannot wrap round.
        const std::size_t fit =
            static_cast<std::size_t>(std::max(2.0, (_height - y - MARGIN) / rowH)) - 1;
        if (rows.size() > fit) {
            rows.resize(fit - 1);
            // Shortening may have cut the best lap off, so it is put back in the row left free.
            if (std::find(rows.begin(), rows.end(), best) == rows.end()) rows.push_back(best);
        }
        const std::size_t more = _outing.laps.laps.size() - rows.size();
        double rowY = y;
        for (std::size_t lap : rows) {
            const timing::Lap& span = _outing.laps.laps[lap];
            setColour(_cr, colourOf(lap));
            cairo_set_line_width(_cr, lap == best ? 3.5 : 1.5);
            cairo_move_to(_cr, x, rowY + 8);
            cairo_line_to(_cr, x + 24, rowY + 8);
            cairo_stroke(_cr);
            cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
            // Shows the lap's own number, not its index in the list.
            std::string label = "Lap " + std::to_string(span.number) + "  " + lapTime(span.timeS);
            if (lap == best) label += "  best";
            if (span.pit) label += "  pit";
            if (!span.complete) label += "  gap";
            _text.draw(label, x + 30, rowY, 12, Text::left, lap == best);
            rowY += rowH;
        }
        if (more) {
            cairo_set_source_rgb(_cr, 0.3, 0.3, 0.3);
            _text.draw("and " + std::to_string(more) + " more laps", x + 30, rowY, 12);
        }
    }

    // Compares each lap with the best at the same distance from the start; above zero is slower.
    // All differences are worked out before anything is drawn, because the axis depends on them.
    void deltaChart(Frame f) {
        if (!hasLaps()) {
            cairo_set_source_rgb(_cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(_cr, 1);
            cairo_rectangle(_cr, f.x + 0.5, f.y + 0.5, f.w, f.h);
            cairo_stroke(_cr);
            cairo_set_source_rgb(_cr, 0.4, 0.4, 0.4);
            _text.draw("No laps: no circuit's start/finish line was crossed", f.x + f.w / 2,
                       f.y + f.h / 2 - 8, 14, Text::centre);
            return;
        }
        const std::size_t best = *_best;
        const LapTrace& ref = _traces[best];
        std::vector<std::vector<double>> deltas(_traces.size());
        // At least half a second each way, so that tiny differences between even laps are not
        // blown up to fill the chart.
        double lo = -0.5, hi = 0.5;
        for (std::size_t lap = 0; lap < _traces.size(); ++lap) {
            const LapTrace& t = _traces[lap];
            for (std::size_t i = 0; i < t.distanceM.size(); ++i) {
                // If the best lap passed 500 m after 20.0 s and this one after 20.4 s, the value
                // is +0.4. Where the best lap has no time for the distance, NAN is stored rather
                // than nothing, which keeps deltas[lap] in step with the trace's points.
                const auto at = timeAtDistance(ref, t.distanceM[i]);
                const double d = at ? t.timeS[i] - *at : NAN;
                deltas[lap].push_back(d);
                // A lap through the pits or with a gap is drawn, but sets no scale.
                const timing::Lap& l = _outing.laps.laps[lap];
                if (std::isfinite(d) && l.complete && !l.pit)
                    lo = std::min(lo, d), hi = std::max(hi, d);
            }
        }
        // One very slow lap cannot flatten the others: the scale ends at 30 s either way before
        // the padding, and the clip below cuts what goes beyond.
        hi = std::min(hi, 30.0), lo = std::max(lo, -30.0);
        const double pad = (hi - lo) * 0.06;
        // Ends with the best lap's own distance, as that lap is the measure for the others.
        f.x1 = ref.distanceM.empty() ? 1 : std::max(1.0, ref.distanceM.back());
        f.y0 = lo - pad, f.y1 = hi + pad;
        axes(_cr, _text, f, "Distance along the lap (m)", "Behind the best lap (s)");
        cairo_save(_cr);
        cairo_rectangle(_cr, f.x, f.y, f.w, f.h);
        cairo_clip(_cr);
        for (std::size_t pass = 0; pass < 2; ++pass)
            for (std::size_t lap = 0; lap < _traces.size(); ++lap) {
                // Same two passes as in speedChart, so the best lap ends up on top here too.
                if ((lap == best) != (pass == 1)) continue;
                setColour(_cr, colourOf(lap), lap == best ? 1 : 0.8);
                cairo_set_line_width(_cr, lap == best ? 3 : 1.3);
                const auto& t = _traces[lap];
                polyline(
                    _cr, f, [&](std::size_t i) { return t.distanceM[i]; },
                    [&](std::size_t i) { return deltas[lap][i]; }, t.distanceM.size());
            }
        cairo_restore(_cr);
    }

    cairo_t* _cr;
    Text _text;
    const TimedOuting& _outing;
    // Held as doubles so that the layout is worked out in fractions of a pixel.
    double _width, _height;
    // Read with the same index as _outing.laps.laps, so the two must keep the same order and
    // length.
    std::vector<LapTrace> _traces;
    std::optional<std::size_t> _best; // the best lap's index
    // In m/s; stays 0 when no kept fix has a speed.
    double _topKept = 0;
};

// Ignores case in s only, so end must be given in lower case: "Lap.PNG" ends with ".png". The size
// test comes first because the comparison walks back through s for the full length of end.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() &&
           std::equal(end.rbegin(), end.rend(), s.rbegin(), [](char e, char c) {
               // tolower is undefined for negative values, which a plain char can hold for bytes
               // above 127.
               return std::tolower(static_cast<unsigned char>(c)) == e;
           });
}

} // namespace detail

// Refuses a bad ending or size before a surface is made, so neither leaves a file behind. A
// success is the empty status.
common::Status plotOuting(const TimedOuting& outing, const PlotOptions& options) {
    const bool png = detail::endsWith(options.path, ".png");
    const bool svg = detail::endsWith(options.path, ".svg");
    if (!png && !svg)
        return common::fail("the picture " + options.path + " must end in .png or .svg",
                            common::ErrorKind::Invalid);
    if (options.width < PLOT_MIN_WIDTH || options.height < PLOT_MIN_HEIGHT ||
        options.width > PLOT_MAX_SIDE || options.height > PLOT_MAX_SIDE)
        return common::fail(
            "the picture " + options.path + " cannot be " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + ": a picture is " +
                std::to_string(PLOT_MIN_WIDTH) + "x" + std::to_string(PLOT_MIN_HEIGHT) + " to " +
                std::to_string(PLOT_MAX_SIDE) + "x" + std::to_string(PLOT_MAX_SIDE),
            common::ErrorKind::Invalid);
    // The PNG is drawn in memory and needs no alpha, as paint() covers it all in white. The SVG
    // surface is tied to its path from here on.
    cairo_surface_t* surface =
        png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height)
            : cairo_svg_surface_create(options.path.c_str(), options.width, options.height);
    // Taken over before the status is looked at: on failure cairo still returns a surface object,
    // which can be asked for its error and destroyed like any other.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> hold(surface,
                                                                      cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return common::fail("cannot write " + options.path + ": " +
                                cairo_status_to_string(cairo_surface_status(surface)),
                            common::ErrorKind::Invalid);
    {
        // The block ends the context's life, and with it the drawing, before the surface is
        // written out below.
        cairo_t* cr = cairo_create(surface);
        std::unique_ptr<cairo_t, void (*)(cairo_t*)> holdCr(cr, cairo_destroy);
        detail::Painter(cr, outing, options.width, options.height).paint();
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (png)
        status = cairo_surface_write_to_png(surface, options.path.c_str());
    else {
        // Finishing is what completes the SVG, so a write error may only show in the status
        // afterwards; left to the destructor, it would go unreported.
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
    }
    if (status != CAIRO_STATUS_SUCCESS)
        return common::fail("cannot write " + options.path + ": " + cairo_status_to_string(status),
                            common::ErrorKind::Invalid);
    return {};
}

} // namespace velmora_track
