/*
 * Checks how raw speeds turn into a smoothed reading and how that reading moves two records,
 * today's and the all-time one. A sample passed to onSpeed enters a ten-sample window; the reading
 * stays 0 for the first ten calls and from the eleventh is the mean of the four middle values. A
 * reading above today's record, or a change of day, goes to the submit callback and to the
 * preference store, which the Records fixture keeps in memory for the assertions. Those tests call
 * load() before the first speed and often clear the captured lists, so that only later calls
 * count. The last tests cover speed and date text.
 */
#include "app/speed_records.h"

#include "platform/testing/memory_stores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using app::SpeedRecords;
using app::SpeedSmoother;

// One table row: the samples go in one at a time, so expected needs exactly as many entries as
// samples.
struct SmoothingCase {
    const char* name;
    std::vector<double> samples;
    std::vector<double> expected; // the result of each call, in order
    // GoogleTest finds this through argument-dependent lookup and prints the row's name where it
    // would otherwise dump the object.
    friend void PrintTo(const SmoothingCase& c, std::ostream* os) { *os << c.name; }
};

class Smoothing : public testing::TestWithParam<SmoothingCase> {};

TEST_P(Smoothing, GivesTheTrimmedMeanOfTheMiddleFour) {
    // One smoother takes the whole row, since a result depends on the samples before it.
    SpeedSmoother s;
    const auto& c = GetParam();
    // Fatal on a mismatch, because the loop indexes expected by the position in samples.
    ASSERT_EQ(c.samples.size(), c.expected.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(s.average(c.samples[i]), c.expected[i]) << "call " << i + 1;
    }
}

// On the eleventh call of the ramp the window is 2 to 11; dropping three values from each end
// leaves 5, 6, 7, 8, whose mean is 6.5. With 100 in place of 11 the same four remain. In the 1e308
// row a plain sum of four would overflow a double, so the mean cannot be the sum divided by 4. Row
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Tables, Smoothing,
    testing::Values(
        SmoothingCase{
            "FirstTenReadZero", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        SmoothingCase{"EleventhOfARamp",
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.5}},
        SmoothingCase{"OutlierHighIsTrimmed",
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100},
                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.5}},
        SmoothingCase{"OutliersLowAndHighAreTrimmed",
                      {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 1000, 10},
                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10}},
        // The window slides: after 20 samples only 11..20 remain, middle four 14..17.
        SmoothingCase{
            "WindowKeepsTheLatestTen",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5, 15.5}},
        // Four huge samples must not add up to infinity.
        SmoothingCase{"HugeSamplesStayFinite",
                      std::vector<double>(11, 1e308),
                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e308}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above runs as the suite Tables/Smoothing, so this plain test can share the name
// without needing the parameterized fixture.
TEST(Smoothing, WindowHoldsTheLatestSamplesOldestFirst) {
    SpeedSmoother s;
    for (int i = 1; i <= 13; ++i)
        (void)s.average(i);
    // Thirteen samples through ten places push out 1, 2 and 3.
    EXPECT_EQ(s.speedSamples(), (std::vector<double>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// A record fixture over the in-memory store, counting submissions.
class Records : public testing::Test {
protected:
    // The store and the list must stay declared before records, which uses both. Members are
    // destroyed in reverse order, and records still writes its waiting saves to the store while it
    // is being destroyed.
    platform::MemoryPreferenceStore prefs;
    std::vector<double> submitted;
    SpeedRecords records{prefs, [this](double v) { submitted.push_back(v); }};

    // Gives -1 for a value that is absent or not a number, so a test that expects 0 proves a
    // number was really written.
    double stored(const char* key) {
        auto v = prefs.read(key);
        return v ? platform::numberOr(*v, -1) : -1;
    }
    // Tells a missing date ("absent") from a stored value that is not text ("?").
    std::string storedDate() {
        auto v = prefs.read(app::dateOfTodayRecordPreference);
        return v ? platform::textOr(*v, "?") : "absent";
    }
    // Ten samples of speed fill the window; the next ones read speed.
    void steady(double speed, int n, const std::string& day = "2026-12-23") {
        // Starting from an empty window, n = 10 still reads 0 throughout; it takes n = 11 for a
        // record to reach speed.
        for (int i = 0; i < n; ++i)
            records.onSpeed(speed, day);
    }
};

TEST_F(Records, LoadWritesAbsentDefaultsAndLeavesTheDateAbsent) {
    records.load();
    EXPECT_EQ(stored(app::maxSpeedTodayPreference), 0);
    EXPECT_EQ(stored(app::maxSpeedEverPreference), 0);
    EXPECT_EQ(storedDate(), "absent");
    EXPECT_TRUE(submitted.empty());
}

TEST_F(Records, LoadReadsStoredRecordsWithoutRewritingThem) {
    (void)prefs.save({{app::maxSpeedTodayPreference, 12.5}, {app::maxSpeedEverPreference, 40.0}});
    // The store logs its writes here; clearing drops the setup save, so that any entry left at the
    // end came from load().
    prefs.saves.clear();
    records.load();
    EXPECT_DOUBLE_EQ(records.maxSpeedTodayFloat(), 12.5);
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 40.0);
    EXPECT_TRUE(prefs.saves.empty());
}

// Covers a value of the wrong type and a number below the valid range; both load as 0 instead of
// failing.
TEST_F(Records, DamagedStoredRecordsReadAsZero) {
    (void)prefs.save(
        {{app::maxSpeedTodayPreference, std::string("fast")}, {app::maxSpeedEverPreference, -3.0}});
    records.load();
    EXPECT_EQ(records.maxSpeedTodayFloat(), 0);
    EXPECT_EQ(records.maxSpeedEverSpeedFloat(), 0);
}

TEST_F(Records, FirstEventWithoutStoredDateSetsAndSubmitsTodayAtZero) {
    records.load();
    records.onSpeed(20, "2026-12-23");
    EXPECT_EQ(records.currentSpeed(), 0);
    // An absent date counts as a change of day, so the reading is submitted even though 0 is no
    // rise over the loaded 0.
    EXPECT_EQ(submitted, std::vector<double>{0});
    EXPECT_EQ(storedDate(), "2026-12-23");
    EXPECT_EQ(stored(app::maxSpeedTodayPreference), 0);
    // The same day, still filling: nothing rises, nothing is submitted.
    steady(20, 9);
    EXPECT_EQ(submitted.size(), 1u);
}

TEST_F(Records, ARisingRecordIsSubmittedAtEveryRiseAndStored) {
    records.load();
    steady(10, 10);
    // Drops the 0 that the first event submitted for its new day.
    submitted.clear();
    records.onSpeed(10, "2026-12-23"); // mean 10: a rise from 0
    records.onSpeed(10, "2026-12-23"); // equal: nothing
    EXPECT_EQ(submitted, std::vector<double>{10});
    EXPECT_DOUBLE_EQ(stored(app::maxSpeedTodayPreference), 10);
    EXPECT_DOUBLE_EQ(stored(app::maxSpeedEverPreference), 10);
    // The first three 30s leave at least seven 10s in the window, so the middle four are still all
    // 10 and nothing is submitted; only the fourth moves the mean.
    for (double s : {30.0, 30.0, 30.0, 30.0})
        records.onSpeed(s, "2026-12-23");
    // Window 10 x6 then 30 x4: middle four sorted are 10,10,10,30 → 15 after the 4th.
    EXPECT_DOUBLE_EQ(records.currentSpeed(), 15);
    EXPECT_EQ(submitted, (std::vector<double>{10, 15}));
}

TEST_F(Records, EqualSpeedsChangeNothing) {
    (void)prefs.save({{app::maxSpeedTodayPreference, 10.0},
                      {app::maxSpeedEverPreference, 10.0},
                      {app::dateOfTodayRecordPreference, std::string("2026-12-23")}});
    records.load();
    // The stored date matches, so there is no new day, and the ten filling readings of 0 do not
    // lower the loaded 10.
    steady(10, 10);
    prefs.saves.clear();
    steady(10, 5);
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(prefs.saves.empty());
}

TEST_F(Records, ANewDayResetsTodayButNotTheAllTimeRecord) {
    (void)prefs.save({{app::maxSpeedTodayPreference, 50.0},
                      {app::maxSpeedEverPreference, 60.0},
                      {app::dateOfTodayRecordPreference, std::string("2026-12-22")}});
    records.load();
    records.onSpeed(40, "2026-12-23"); // filling: the new day's record is 0
    // The raw 40 plays no part yet: the new day takes the smoothed reading, which is 0 after one
    // sample.
    EXPECT_EQ(records.maxSpeedTodayFloat(), 0);
    EXPECT_EQ(submitted, std::vector<double>{0});
    EXPECT_EQ(storedDate(), "2026-12-23");
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 60);
    EXPECT_DOUBLE_EQ(stored(app::maxSpeedEverPreference), 60);
}

TEST_F(Records, ANewDayAfterTheWindowFilledTakesTheCurrentSpeedEvenWhenLower) {
    records.load();
    steady(30, 12, "2026-12-22");
    EXPECT_DOUBLE_EQ(records.maxSpeedTodayFloat(), 30);
    submitted.clear();
    records.onSpeed(10, "2026-12-23"); // mean of middle four still 30
    steady(10, 4, "2026-12-23");       // 5 x 10, 5 x 30 → middle four 10,10,30,30 → 20
    EXPECT_DOUBLE_EQ(records.maxSpeedTodayFloat(), 30);
    // The day change submits 30 although it only equals the previous day's record. The later fall
    // to 20 leaves the record alone and submits nothing.
    EXPECT_EQ(submitted, std::vector<double>{30});
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 30);
}

TEST_F(Records, NegativeAndNonFiniteSpeedsEnterTheWindowAsZero) {
    records.load();
    for (int i = 0; i < 10; ++i)
        records.onSpeed(i < 5 ? -5 : NAN, "2026-12-23");
    // NaN compares unequal to everything, itself included, so equality with ten zeros shows that
    // none reached the window.
    EXPECT_EQ(records.smoother().speedSamples(), std::vector<double>(10, 0.0));
    records.onSpeed(-1, "2026-12-23");
    EXPECT_EQ(records.currentSpeed(), 0);
}

TEST_F(Records, TodayNeverExceedsTheAllTimeRecord) {
    // A damaged store with today above all-time is mended by the next event.
    (void)prefs.save({{app::maxSpeedTodayPreference, 70.0},
                      {app::maxSpeedEverPreference, 20.0},
                      {app::dateOfTodayRecordPreference, std::string("2026-12-23")}});
    records.load();
    // The smoothed readings of this list peak at 47, from the middle values 12, 40, 65 and 71, and
    // so never pass the loaded 70.
    const double speeds[] = {5, 80, 3, 90, 0, 12, 100, 7, 65, 2, 40, 71, 72, 1, 99};
    for (double s : speeds) {
        records.onSpeed(s, "2026-12-23");
        EXPECT_LE(records.maxSpeedTodayFloat(), records.maxSpeedEverSpeedFloat());
    }
    // With no reading above 70, the stored all-time value can only have left 20 because the
    // repaired record was saved without a rise.
    EXPECT_DOUBLE_EQ(stored(app::maxSpeedEverPreference), records.maxSpeedEverSpeedFloat());
}

TEST_F(Records, ResetsZeroTheirRecordsAndKeepTheDate) {
    records.load();
    steady(25, 11);
    records.resetDaily();
    EXPECT_EQ(records.maxSpeedTodayFloat(), 0);
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 25);
    EXPECT_EQ(stored(app::maxSpeedTodayPreference), 0);
    EXPECT_EQ(storedDate(), "2026-12-23");
    // This clears today's record too, since today's may not stand above the all-time one.
    records.resetAllTime();
    EXPECT_EQ(records.maxSpeedEverSpeedFloat(), 0);
    EXPECT_EQ(stored(app::maxSpeedEverPreference), 0);
    submitted.clear();
    // Resets leave the window filled, so the next event reads 25 at once instead of going through
    // ten more zeros.
    records.onSpeed(25, "2026-12-23"); // the record starts again
    EXPECT_EQ(submitted, std::vector<double>{25});
}

TEST_F(Records, AFailingStoreKeepsTheRecordsInMemory) {
    records.load();
    // Set after load(), so that only the saves made by the speeds fail.
    prefs.failWrites = true;
    steady(20, 11);
    EXPECT_DOUBLE_EQ(records.maxSpeedTodayFloat(), 20);
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 20);
}

// A change to several values must reach the store as a single save, so that an interruption cannot
// leave a record without its date or its all-time counterpart.
TEST_F(Records, OneRecordChangeIsOneWrite) {
    (void)prefs.save({{app::dateOfTodayRecordPreference, std::string("2026-12-22")}});
    records.load();
    prefs.saves.clear();
    records.onSpeed(10, "2026-12-23"); // a new day: today's record and its date
    ASSERT_EQ(prefs.saves.size(), 1u);
    // The all-time record did not change, so it is not among the entries.
    EXPECT_EQ(prefs.saves[0], (platform::PreferenceEntries{
                                  {app::maxSpeedTodayPreference, 0.0},
                                  {app::dateOfTodayRecordPreference, std::string("2026-12-23")}}));
    // Nine more samples make ten, so the next call is the first with a nonzero reading.
    steady(10, 9);
    prefs.saves.clear();
    records.onSpeed(10, "2026-12-23"); // a rise of both records
    ASSERT_EQ(prefs.saves.size(), 1u);
    EXPECT_EQ(prefs.saves[0], (platform::PreferenceEntries{
                                  {app::maxSpeedTodayPreference, 10.0},
                                  {app::dateOfTodayRecordPreference, std::string("2026-12-23")},
                                  {app::maxSpeedEverPreference, 10.0}}));
    prefs.saves.clear();
    records.resetAllTime();
    ASSERT_EQ(prefs.saves.size(), 1u);
    EXPECT_EQ(prefs.saves[0], (platform::PreferenceEntries{{app::maxSpeedTodayPreference, 0.0},
                                                           {app::maxSpeedEverPreference, 0.0}}));
}

TEST_F(Records, SavesThatWaitAreWrittenLaterOneWritePerChangeInOrder) {
    records.load();
    steady(10, 10);
    std::vector<std::function<void()>> scheduled;
    // From here on, a change queues its entries and the write waits until the test runs the
    // collected function.
    records.setSaveScheduler([&](std::function<void()> write) { scheduled.push_back(write); });
    prefs.saves.clear();
    records.onSpeed(10, "2026-12-23"); // both records rise to 10
    // After the fourth 50 the window holds six 10s and four 50s; the middle four are 10, 10, 10,
    // 50, whose mean is 20.
    steady(50, 4);                     // and again, to 20, before the first rise is written
    records.resetDaily();
    EXPECT_TRUE(prefs.saves.empty()) << "written before the scheduled call";
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 20); // held in memory meanwhile
    ASSERT_EQ(scheduled.size(), 1u) << "one call writes every change waiting";
    // Each write carries the values from the moment of its change: the first still says 10,
    // although both records have moved on since.
    scheduled[0]();
    ASSERT_EQ(prefs.saves.size(), 3u);
    EXPECT_EQ(prefs.saves[0], (platform::PreferenceEntries{
                                  {app::maxSpeedTodayPreference, 10.0},
                                  {app::dateOfTodayRecordPreference, std::string("2026-12-23")},
                                  {app::maxSpeedEverPreference, 10.0}}));
    EXPECT_EQ(prefs.saves[1], (platform::PreferenceEntries{
                                  {app::maxSpeedTodayPreference, 20.0},
                                  {app::dateOfTodayRecordPreference, std::string("2026-12-23")},
                                  {app::maxSpeedEverPreference, 20.0}}));
    EXPECT_EQ(prefs.saves[2], (platform::PreferenceEntries{{app::maxSpeedTodayPreference, 0.0}}));
    EXPECT_FALSE(records.savesWaiting());
    // What still waits when the records go is written then.
    {
        SpeedRecords other{prefs, {}};
        // This scheduler discards the function, so only the destructor of other can bring the
        // reset to the store.
        other.setSaveScheduler([](std::function<void()>) {});
        other.resetAllTime();
        EXPECT_EQ(stored(app::maxSpeedEverPreference), 20);
    }
    EXPECT_EQ(stored(app::maxSpeedEverPreference), 0);
}

TEST_F(Records, TodayAboveAllTimeIsKeptAsAllTimeBeforeANewDayResetsIt) {
    // What a kill between separate writes left behind: today's rise without the all-time one.
    (void)prefs.save({{app::maxSpeedTodayPreference, 50.0},
                      {app::maxSpeedEverPreference, 40.0},
                      {app::dateOfTodayRecordPreference, std::string("2026-12-22")}});
    records.load();
    // load() lifts the all-time record to today's 50. Without that, the day change below would
    // overwrite the only copy of the 50 with 0.
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 50);
    records.onSpeed(30, "2026-12-23");
    EXPECT_EQ(records.maxSpeedTodayFloat(), 0);
    EXPECT_DOUBLE_EQ(records.maxSpeedEverSpeedFloat(), 50);
    EXPECT_DOUBLE_EQ(stored(app::maxSpeedEverPreference), 50);
}

TEST_F(Records, AStoreThatCannotSaveLeavesTheDayAsTheRunKnowsIt) {
    (void)prefs.save({{app::maxSpeedTodayPreference, 5.0},
                      {app::maxSpeedEverPreference, 60.0},
                      {app::dateOfTodayRecordPreference, std::string("2026-12-22")}});
    records.load();
    prefs.failWrites = true;
    steady(20, 11); // the new day at the first sample, then a rise to 20
    // Ten falling samples replace the whole window and bring the reading down to 6.25, the mean of
    // 5, 5, 6 and 9.
    const double falling[] = {18, 15, 12, 9, 6, 5, 5, 5, 5, 5};
    for (double speed : falling)
        records.onSpeed(speed, "2026-12-23");
    // The current day has to be remembered in memory. Compared with the stored date, which stays
    // at 2026-12-22, every sample would look like a new day, pull the record down and submit
    // again. The streamed texts here name that failure.
    EXPECT_DOUBLE_EQ(records.maxSpeedTodayFloat(), 20) << "today's record follows the speed down";
    EXPECT_EQ(submitted, (std::vector<double>{0, 20})) << "every sample counted as a new day";
    EXPECT_EQ(storedDate(), "2026-12-22");
}

TEST(Format, TwoDecimalsRoundedToNearest) {
    EXPECT_EQ(app::formatSpeed(0), "0.00");
    EXPECT_EQ(app::formatSpeed(36), "36.00");
    // Holds the conversion factor to about 2.25, as 10 * 2.25 = 22.5.
    EXPECT_EQ(app::formatSpeed(10 * app::MPH_PER_MS), "22.50");
    EXPECT_EQ(app::formatSpeed(1234.5), "1234.50");
    // Rounding carries into the whole part, giving 10.00 and not 9.99.
    EXPECT_EQ(app::formatSpeed(9.999), "10.00");
    EXPECT_EQ(app::formatSpeed(1234567.891), "1234567.89");
}

TEST(Format, LocalDateIsYearMonthDay) {
    // mktime reads these fields as local time, so the date comes back the same in whatever time
    // zone the test runs. Years count from 1900 and months from 0, hence 0 for "01".
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    // A negative value lets mktime work out itself whether daylight saving time applies.
    tm.tm_isdst = -1;
    EXPECT_EQ(app::localDate(std::mktime(&tm)), "2026-01-05");
}

} // namespace
