// The points of a track as the replay keeps them: 40 bytes each, absent values NaN, in blocks
// that never move, so a long track is neither held twice while it grows nor copied when it is
// handed on. The track readers write into it (TrackPoints, track.h); the replay reads it.
//
//   platform::TrackStore points;
//   if (platform::readTrackFile("lap.nmea", points))
//       platform::ReplayLocationSource replay(loop, std::move(points));
#pragma once

#include "platform/base/location/track.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

// A growing array in blocks of BLOCK elements: growing copies nothing, and a track of any
// length costs its points and one pointer a block.
template <class T> class Blocks {
public:
    // A block and the allocator's header fill whole pages, which a block of this size gets
    // to itself: a round number of elements would leave most of a page unused in each.
    static constexpr std::size_t BLOCK = (256 * 1024 - 64) / sizeof(T);

    Blocks() = default;
    Blocks(Blocks&& other) noexcept
        : _blocks(std::move(other._blocks)), _size(std::exchange(other._size, 0)) {}
    Blocks& operator=(Blocks&& other) noexcept {
        _blocks = std::move(other._blocks);
        _size = std::exchange(other._size, 0);
        return *this;
    }

    std::size_t size() const { return _size; }
    T& operator[](std::size_t i) { return _blocks[i / BLOCK][i % BLOCK]; }
    const T& operator[](std::size_t i) const { return _blocks[i / BLOCK][i % BLOCK]; }
    void push(const T& value) {
        if (_size == _blocks.size() * BLOCK) _blocks.push_back(std::make_unique<T[]>(BLOCK));
        (*this)[_size++] = value;
    }
    // Drops the elements from size on, and the blocks they leave empty.
    void truncate(std::size_t size) {
        if (size >= _size) return;
        _size = size;
        _blocks.resize((size + BLOCK - 1) / BLOCK);
    }

private:
    std::vector<std::unique_ptr<T[]>> _blocks;
    std::size_t _size = 0;
};

inline constexpr double ABSENT = std::numeric_limits<double>::quiet_NaN();

inline std::optional<double> present(double v) {
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

// A double in single precision; beyond its range, infinite (a cast would be undefined).
inline float single(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double MAX = std::numeric_limits<float>::max();
    if (v > MAX) return std::numeric_limits<float>::infinity();
    if (v < -MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace detail

namespace detail {

// Points in blocks, every absent value NaN; the height and the speed error held as H.
template <class H> class PackedPoints : public TrackPoints {
public:
    struct Point {
        std::int64_t timeMs = 0;
        double speed = 0, latitude = ABSENT, longitude = ABSENT;
        H altitude = 0, speedError = 0;
    };

    const Point& operator[](std::size_t i) const { return _points[i]; }

    std::size_t size() const override { return _points.size(); }
    void push(const TrackPoint& point) override { _points.push(packed(point)); }
    TrackPoint at(std::size_t i) const override {
        const Point& p = _points[i];
        return {p.timeMs,
                p.speed,
                present(p.latitude),
                present(p.longitude),
                present(p.altitude),
                present(p.speedError)};
    }
    void set(std::size_t i, const TrackPoint& point) override { _points[i] = packed(point); }
    void truncate(std::size_t size) override { _points.truncate(size); }

protected:
    static H held(double v) {
        if constexpr (std::is_same_v<H, float>)
            return single(v);
        else
            return v;
    }
    static Point packed(const TrackPoint& p) {
        return {p.timeMs,
                p.speed,
                p.latitude.value_or(ABSENT),
                p.longitude.value_or(ABSENT),
                held(p.altitude.value_or(ABSENT)),
                held(p.speedError.value_or(ABSENT))};
    }
    Blocks<Point> _points;
};

} // namespace detail

// A TrackPoint in half its room: the height and the speed error, which the replay does not
// deliver, in single precision.
class TrackStore final : public detail::PackedPoints<float> {
public:
    static_assert(sizeof(Point) == 40);

    TrackStore() = default;
    TrackStore(TrackStore&&) noexcept = default;
    TrackStore& operator=(TrackStore&&) noexcept = default;
};

} // namespace platform
