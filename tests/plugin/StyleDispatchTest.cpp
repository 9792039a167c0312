// The dispatchers with stub styles: what a style receives, how a tile that
// cannot be rendered is refused, and that a prepare pass commits all or
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "EffectParameters.h"
#include "plugin/ParameterIndex.h"
#include "plugin/PluginErrors.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Plugin;
namespace P = Plugin::ParamIndex;

// What the stubs saw and how they behave.
struct StubLog {
    // Return lets a stub finish with filled values, and ReturnZerosAfterCancel finishes with
    // zeros, as a pass that saw a cancel would. The other three throw from inside the pass, after
    // its counters and any palette or table writes.
    enum class Then { Return, ReturnZerosAfterCancel, ThrowBadAlloc, ThrowInterrupted, ThrowQV };
    Then then = Then::Return;
    int renders = 0, prepares = 0;
    PlanarImage planes;
    int halftoneTop = 0, halftoneLeft = 0, stippleTop = 0, stippleLeft = 0, stippleFullWidth = 0;
    bool gotPalette = false, gotTables = false;
    Effect::PosterPaintLevelTables tables;
    const float* head = nullptr;
    // The same value is also written as the palette byte and as the tables' deviation maximum.
    float fill = 0.0f;  // what a prepare pass writes
};
// A single log is shared by every stub, since the stubs are plain functions with no object to hold
// state; the fixture resets it before each test.
StubLog log;

// Modes that do not throw fall through and return, leaving the caller to produce its values.
void Behave()
{
    switch (log.then) {
    case StubLog::Then::ThrowBadAlloc: throw std::bad_alloc();
    case StubLog::Then::ThrowInterrupted: throw Plugin::Interrupted();
    case StubLog::Then::ThrowQV: throw QV::Exception("failed");
    default: break;
    }
}

// N is how many head statistics the style's pass yields. The count goes up before Behave, so a
// throwing pass is still counted.
template <int N>
std::array<float, N> PrepareValues()
{
    ++log.prepares;
    Behave();
    // The array is value-initialised, so ReturnZerosAfterCancel hands back all zeros.
    std::array<float, N> values{};
    if (log.then != StubLog::Then::ReturnZerosAfterCancel)
        values.fill(log.fill);
    return values;
}

// The stub writes into the palette and tables before it can throw. The no-change cases therefore
// pass only if the dispatcher gives the pass storage other than the record's own.
std::array<float, 24> PrepareRoto(Effect::FlatDetailedPalette* palette, Effect::PosterPaintLevelTables* tables,
                                  const RotoStyleSettings* s, Plugin::Host*, Plugin::MainBlurMemo*)
{
    log.planes = s->planes;
    log.gotPalette = palette != nullptr;
    log.gotTables = tables != nullptr;
    if (palette)
        palette->bytes.fill(static_cast<std::uint8_t>(log.fill));
    if (tables) {
        // Fill every entry the settings ask for, as the Poster Paint pass does.
        for (int i = 0; i < s->posterPaint->paint1 - 1; ++i)
            tables->paint1Thresholds[i] = 10 + i;
        for (int i = 0; i < s->posterPaint->paint1; ++i)
            tables->paint1Levels[i] = 20 + i;
        for (int i = 0; i < s->posterPaint->paint2 - 1; ++i)
            tables->paint2Thresholds[i] = 30 + i;
        for (int i = 0; i < s->posterPaint->paint2; ++i)
            tables->paint2Levels[i] = 40 + i;
        tables->deviationMaximum = log.fill;
    }
    return PrepareValues<24>();
}

// A copy of the tables struct is kept, and its pointers show which vectors the render was given.
PlanarImage RenderRoto(const float* head, const Effect::FlatDetailedPalette* palette,
                       const Effect::PosterPaintLevelTables* tables, const RotoStyleSettings* s, Plugin::Host*,
                       const Plugin::MainBlurMemo*)
{
    ++log.renders;
    log.head = head;
    log.planes = s->planes;
    log.gotPalette = palette != nullptr;
    log.gotTables = tables != nullptr;
    if (tables)
        log.tables = *tables;
    // The tile origin and full width are read back from the Halftone and Stipple records, where
    // the dispatcher placed them for this tile.
    log.halftoneTop = s->halftoneRecord.tileTop;
    log.halftoneLeft = s->halftoneRecord.tileLeft;
    log.stippleTop = s->stippleRecord.tileTop;
    log.stippleLeft = s->stippleRecord.tileLeft;
    log.stippleFullWidth = s->stippleRecord.fullWidth;
    return s->planes;
}

// These two functions serve the other four styles. PrepareOther records the planes and then
// behaves as PrepareValues does.
template <class S, int N>
std::array<float, N> PrepareOther(const S* s, Plugin::Host*)
{
    log.planes = s->planes;
    return PrepareValues<N>();
}

template <class S>
PlanarImage RenderOther(const float* head, const S* s, Plugin::Host*)
{
    ++log.renders;
    log.head = head;
    log.planes = s->planes;
    return s->planes;
}

// The statistic counts are 24 for Roto, 15 for Outlines Only, 7 for Blacklight Edges, 12 for Goth
// and 8 for Heat Vision, and EachStyleReplacesItsOwnHeadValues checks against them.
StyleTable StubStyles()
{
    StyleTable t;
    t.prepareRoto = &PrepareRoto;
    t.renderRoto = &RenderRoto;
    t.outlinesOnly = {&PrepareOther<OutlinesOnlySettings, 15>, &RenderOther<OutlinesOnlySettings>};
    t.blacklightEdges = {&PrepareOther<BlacklightEdgesSettings, 7>, &RenderOther<BlacklightEdgesSettings>};
    t.goth = {&PrepareOther<GothSettings, 12>, &RenderOther<GothSettings>};
    t.heatVision = {&PrepareOther<HeatVisionSettings, 8>, &RenderOther<HeatVisionSettings>};
    return t;
}

class StyleDispatch : public ::testing::Test {
protected:
    // Each buffer holds 40 x 30 bytes of 128, so any tile of up to 1200 pixels can point into
    // them. The colour planes start as copies of the grey one.
    StyleDispatch()
        : plugin(&p.set, &host), styles(StubStyles()), grey(40 * 30, 128), red(grey), green(grey), blue(grey)
    {
        log = StubLog{};
        // The stubs are installed only on the fixture's plugin; any other ZintraPlugin object
        // needs its own UseStyles call.
        plugin.UseStyles(styles);
    }

    PlanarImage Grey(int rows, int cols) { return PlanarImage{nullptr, nullptr, nullptr, grey.data(), rows, cols}; }
    PlanarImage Colour(int rows, int cols)
    {
        return PlanarImage{red.data(), green.data(), blue.data(), nullptr, rows, cols};
    }
    PlanarImage Render(const PrepassData& data, const PlanarImage& planes, int left = 0, int top = 0,
                       int fullWidth = 0)
    {
        // Starting at 3 rather than 0 shows that RenderStyle leaves the index at the parameter
        // count regardless of its start.
        std::uint64_t index = 3;
        // The 1.0f is the scale, and the final 0 is the same in every call here.
        PlanarImage result = plugin.RenderStyle(data, planes, index, 1.0f, left, top, fullWidth, 0);
        EXPECT_EQ(index, P::EffectParameterCount);
        return result;
    }
    void Prepare(PrepassData& data, const PlanarImage& planes)
    {
        std::uint64_t index = 0;
        plugin.PrepareStyle(data, planes, index, 1.0f);
    }
    // A record with something in every part, to see what a pass keeps.
    void Fill(PrepassData& data)
    {
        data.head.statistics.fill(7.0f);
        data.head.palette.bytes.fill(9);
        data.paint1Thresholds = {1, 2};
        data.paint1Levels = {3, 4, 5};
        data.paint2Thresholds = {6};
        data.paint2Levels = {7, 8};
        data.head.tables.preparedPaint1 = 3;
        data.head.tables.preparedPaint2 = 2;
        data.RepointTables();
    }

    ZintraTest::EffectParameters p;
    ZintraTest::CountingHost host;
    ZintraPlugin plugin;
    StyleTable styles;
    std::vector<unsigned char> grey, red, green, blue;
};

TEST_F(StyleDispatch, ANewRecordIsAllZeros)
{
    PrepassData data;
    const PrepassHead zero{};
    // The whole head is compared byte for byte with a value-initialised one, so its pointers and
    // padding must be zero as well.
    EXPECT_EQ(std::memcmp(&data.head, &zero, sizeof zero), 0);
    for (float v : data.head.statistics)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(data.head.tables.paint1Levels, nullptr);
    EXPECT_TRUE(data.paint1Levels.empty());
}

TEST_F(StyleDispatch, GothRendersAGreyTileAsThreeEqualPlanesWithoutTouchingTheCaller)
{
    // With a grey tile, Goth is expected to receive that grey buffer as all three colour planes,
    // with the grey plane null. The PlanarImage passed in is compared bytewise with its copy to
    // show that the dispatcher built its own.
    p.Int(P::Roto, P::RotoGoth);
    const PlanarImage planes = Grey(30, 40);
    const PlanarImage before = planes;
    PrepassData data;
    Render(data, planes);
    EXPECT_EQ(log.planes.red, grey.data());
    EXPECT_EQ(log.planes.green, grey.data());
    EXPECT_EQ(log.planes.blue, grey.data());
    EXPECT_EQ(log.planes.grey, nullptr);
    EXPECT_EQ(std::memcmp(&planes, &before, sizeof planes), 0);

    // Other styles keep a grey tile grey.
    p.Int(P::Roto, P::RotoHeatVision);
    // Heat Vision receives the grey plane as it was given.
    Render(data, planes);
    EXPECT_EQ(log.planes.grey, grey.data());
    EXPECT_EQ(log.planes.red, nullptr);
}

TEST_F(StyleDispatch, TileOriginAndFullWidthReachTheScreens)
{
    PrepassData data;
    // With fullWidth 0, the stipple full width falls back to the tile's 30 columns.
    Render(data, Colour(20, 30), 100, 200, 0);
    EXPECT_EQ(log.halftoneLeft, 100);
    EXPECT_EQ(log.halftoneTop, 200);
    EXPECT_EQ(log.stippleLeft, 100);
    EXPECT_EQ(log.stippleTop, 200);
    EXPECT_EQ(log.stippleFullWidth, 30);
    Render(data, Colour(20, 30), 0, 0, 4000);
    EXPECT_EQ(log.stippleFullWidth, 4000);
    // The render is handed the record's own statistics array, not a copy.
    EXPECT_EQ(log.head, data.head.statistics.data());
}

// A tile too small for the Roto style is refused with its own error, never
// returned as an empty picture the caller could take for a cancelled one.
TEST_F(StyleDispatch, ARotoTileBelowItsMinimumIsRefused)
{
    // The minimum is 15 on both sides: 14 rows or 14 columns is refused, and 15 by 15 renders. A
    // refused tile throws before the stub runs, which the render count staying at 0 shows.
    PrepassData data;
    struct Case {
        int rows, cols;
        bool refused;
    };
    for (const Case& c : {Case{14, 30, true}, Case{30, 14, true}, Case{15, 15, false}}) {
        log.renders = 0;
        if (c.refused) {
            try {
                Render(data, Colour(c.rows, c.cols));
                ADD_FAILURE() << "rendered " << c.rows << " x " << c.cols;
            } catch (const TileTooSmall& e) {
                EXPECT_EQ(e.Minimum(), 15);
                EXPECT_NE(std::string(e.what()).find("too small"), std::string::npos);
            }
        } else {
            Render(data, Colour(c.rows, c.cols));
        }
        EXPECT_EQ(log.renders, c.refused ? 0 : 1);
    }
    // Outlines Only renders the same small tile.
    p.Bool(P::OutlinesOnly, true);
    // With Outlines Only and no painting kind, the Outlines Only style takes the tile, and it has
    // no such minimum.
    p.Int(P::Roto, P::RotoNoRoto);
    const PlanarImage small = Colour(14, 30);
    EXPECT_EQ(Render(data, small).rows, 14);
}

TEST_F(StyleDispatch, AStyleNotBuiltIsAnError)
{
    // A default StyleTable has no functions installed for any style.
    const StyleTable empty;
    plugin.UseStyles(empty);
    PrepassData data;
    for (int roto : {P::RotoFlatShaded, P::RotoGoth}) {
        p.Int(P::Roto, roto);
        try {
            Render(data, Colour(20, 20));
            ADD_FAILURE() << "rendered without a style";
        } catch (const StyleNotAvailable& e) {
            // The error names the style that was not found: "Goth" for the Goth choice and "Roto"
            // for Flat Shaded.
            EXPECT_NE(std::string(e.what()).find(roto == P::RotoGoth ? "Goth" : "Roto"), std::string::npos);
        }
        EXPECT_THROW(Prepare(data, Colour(20, 20)), StyleNotAvailable);
    }
}

TEST_F(StyleDispatch, PrepareOfAnEmptyPictureZeroesTheHeadOnly)
{
    PrepassData data;
    Fill(data);
    std::uint64_t index = 77;
    // An empty picture returns before any parameter is read, which the index left at 77 shows, and
    // before any stub runs.
    plugin.PrepareStyle(data, PlanarImage{}, index, 1.0f);
    EXPECT_EQ(index, 77u);
    const PrepassHead zero{};
    EXPECT_EQ(std::memcmp(&data.head, &zero, sizeof zero), 0);
    // The Poster Paint vectors from Fill survive; only the head is reset.
    EXPECT_EQ(data.paint1Levels, (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_EQ(log.prepares, 0);
}

TEST_F(StyleDispatch, EachStyleReplacesItsOwnHeadValues)
{
    struct Case {
        int roto;
        int count;
    };
    for (const Case& c : {Case{P::RotoFlatShaded, 24}, Case{P::RotoBlacklightEdges, 7}, Case{P::RotoGoth, 12},
                          Case{P::RotoHeatVision, 8}, Case{P::RotoNoRoto, 15}}) {
        p.Int(P::Roto, c.roto);
        // Outlines Only is on only in the no-painting case, so that case reaches the Outlines Only
        // stub with its 15 values.
        p.Bool(P::OutlinesOnly, c.roto == P::RotoNoRoto);
        PrepassData data;
        Fill(data);
        log.fill = 3.0f;
        Prepare(data, Colour(20, 20));
        for (int i = 0; i < PrepassStatisticsCount; ++i)
            EXPECT_EQ(data.head.statistics[i], i < c.count ? 3.0f : 7.0f) << "roto " << c.roto << " [" << i << "]";
    }
}

// A pass that is cancelled, runs out of memory or fails leaves the record as
// it was, byte for byte.
TEST_F(StyleDispatch, APrepareThatDoesNotFinishChangesNothing)
{
    // Each case pairs a painting choice with the way its pass ends.
    struct Case {
        const char* what;
        int roto;
        StubLog::Then then;
        bool cancelAtTick;
    };
    const Case cases[] = {
        {"cancel found by the closing tick", P::RotoFlatDetailed, StubLog::Then::ReturnZerosAfterCancel, true},
        {"cancel found by the closing tick, Poster Paint", P::RotoPosterPaint,
         StubLog::Then::ReturnZerosAfterCancel, true},
        {"cancel thrown by the pass", P::RotoGoth, StubLog::Then::ThrowInterrupted, false},
        {"out of memory", P::RotoPosterPaint, StubLog::Then::ThrowBadAlloc, false},
        {"out of memory, Heat Vision", P::RotoHeatVision, StubLog::Then::ThrowBadAlloc, false},
        {"failure", P::RotoFlatShaded, StubLog::Then::ThrowQV, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZintraTest::CountingHost cancelling;
        // With cancelAtTick set, the host signals a cancel at its first tick, so a pass that
        // returns normally is still turned into an interruption. The other cases pass 0.
        cancelling.App().CancelAtTick(c.cancelAtTick ? 1 : 0);
        ZintraPlugin plugin2(&p.set, &cancelling);
        plugin2.UseStyles(styles);
        p.Int(P::Roto, c.roto);
        PrepassData data, before;
        Fill(data);
        Fill(before);
        log.then = c.then;
        log.fill = 5.0f;
        std::uint64_t index = 0;
        switch (c.then) {
        case StubLog::Then::ThrowBadAlloc:
            EXPECT_THROW(plugin2.PrepareStyle(data, Colour(20, 20), index, 1.0f), std::bad_alloc);
            break;
        case StubLog::Then::ThrowQV:
            EXPECT_THROW(plugin2.PrepareStyle(data, Colour(20, 20), index, 1.0f), QV::Exception);
            break;
        default:
            // A cancel, whether the tick finds it or the pass throws Plugin::Interrupted, is
            // expected to reach the caller as QV::Interrupted.
            EXPECT_THROW(plugin2.PrepareStyle(data, Colour(20, 20), index, 1.0f), QV::Interrupted);
        }
        before.RepointTables();
        data.RepointTables();  // pointer values differ between two records; compare the rest
        EXPECT_EQ(data.head.statistics, before.head.statistics);
        EXPECT_EQ(data.head.palette.bytes, before.head.palette.bytes);
        // The 3 is Fill's value. The 0 is the deviation maximum that Fill never set, even though
        // the stub wrote 5 into whatever tables it was given.
        EXPECT_EQ(data.head.tables.preparedPaint1, 3);
        EXPECT_EQ(data.head.tables.deviationMaximum, 0.0f);
        EXPECT_EQ(data.paint1Thresholds, before.paint1Thresholds);
        EXPECT_EQ(data.paint1Levels, before.paint1Levels);
        EXPECT_EQ(data.paint2Thresholds, before.paint2Thresholds);
        EXPECT_EQ(data.paint2Levels, before.paint2Levels);
    }
}

TEST_F(StyleDispatch, APrepareThatDoesNotFinishLeavesTheVeryBytes)
{
    p.Int(P::Roto, P::RotoPosterPaint);
    PrepassData data;
    Fill(data);
    // This is a raw byte copy of the head, so pointers and padding must match too.
    std::vector<unsigned char> head(sizeof data.head);
    std::memcpy(head.data(), &data.head, sizeof data.head);
    const std::int32_t* levels = data.paint1Levels.data();
    log.then = StubLog::Then::ThrowBadAlloc;
    EXPECT_THROW(Prepare(data, Colour(20, 20)), std::bad_alloc);
    EXPECT_EQ(std::memcmp(head.data(), &data.head, sizeof data.head), 0);
    // The same buffer address shows that the vector was neither reallocated nor replaced.
    EXPECT_EQ(data.paint1Levels.data(), levels);
}

TEST_F(StyleDispatch, PosterPaintTablesLiveInTheRecordAndMustFitTheRender)
{
    p.Int(P::Roto, P::RotoPosterPaint);
    // Four and three levels give three and two thresholds, since PrepareRoto writes one threshold
    // fewer than levels.
    p.Int(P::PosterPaint1, 4);
    p.Int(P::PosterPaint2, 3);
    PrepassData data;
    log.fill = 2.0f;
    Prepare(data, Colour(20, 20));
    ASSERT_TRUE(log.gotTables);
    EXPECT_FALSE(log.gotPalette);
    EXPECT_EQ(data.paint1Thresholds, (std::vector<std::int32_t>{10, 11, 12}));
    EXPECT_EQ(data.paint1Levels, (std::vector<std::int32_t>{20, 21, 22, 23}));
    EXPECT_EQ(data.paint2Thresholds, (std::vector<std::int32_t>{30, 31}));
    EXPECT_EQ(data.paint2Levels, (std::vector<std::int32_t>{40, 41, 42}));
    // The head's table pointers lead into the record's own vectors.
    EXPECT_EQ(data.head.tables.paint1Levels, data.paint1Levels.data());
    EXPECT_EQ(data.head.tables.deviationMaximum, 2.0f);

    // A moved record renders from its own vectors.
    PrepassData moved = std::move(data);
    // The tables the render receives are compared with the moved record's vector data.
    Render(moved, Colour(20, 20));
    ASSERT_TRUE(log.gotTables);
    EXPECT_EQ(log.tables.paint1Thresholds, moved.paint1Thresholds.data());
    EXPECT_EQ(log.tables.paint2Levels, moved.paint2Levels.data());
    EXPECT_EQ(log.tables.deviationMaximum, 2.0f);

    // A pass of another style keeps the tables and leaves no pointer into
    // freed memory.
    p.Int(P::Roto, P::RotoGoth);
    // A Goth prepare must leave the Poster Paint tables, and the head pointers into them, as they
    // were.
    Prepare(moved, Colour(20, 20));
    EXPECT_EQ(moved.head.tables.paint1Levels, moved.paint1Levels.data());
    EXPECT_EQ(moved.paint2Levels, (std::vector<std::int32_t>{40, 41, 42}));

    // Settings the tables were not prepared for are refused before any read.
    p.Int(P::Roto, P::RotoPosterPaint);
    struct Change {
        std::uint64_t index;
        double value;
    };
    // Each change moves one Poster Paint value away from what the record was prepared with.
    for (const Change& c : {Change{P::PosterPaint1, 9}, Change{P::PosterPaint2, 25},
                            Change{P::PosterPaintContrast, 10}, Change{P::PosterPaintBlend, 80}}) {
        ZintraTest::EffectParameters changed;
        changed.Int(P::Roto, P::RotoPosterPaint);
        changed.Int(P::PosterPaint1, 4);
        changed.Int(P::PosterPaint2, 3);
        // The entry's kind decides whether the value is written as an Int or a Double.
        if (changed.set.Entry(c.index).kind == QV::Host::Param::ParamKind::Int)
            changed.Int(c.index, static_cast<int>(c.value));
        else
            changed.Double(c.index, c.value);
        ZintraPlugin other(&changed.set, &host);
        other.UseStyles(styles);
        std::uint64_t index = 0;
        log.renders = 0;
        // PrepassMismatch must be raised before the render stub runs, so the count stays at 0.
        EXPECT_THROW(other.RenderStyle(moved, Colour(20, 20), index, 1.0f, 0, 0, 0, 0), PrepassMismatch) << c.index;
        EXPECT_EQ(log.renders, 0);
    }
    // A record never prepared has no tables to read.
    PrepassData fresh;
    // A fresh record has zero prepared counts and null table pointers, and it is refused the same
    // way.
    EXPECT_THROW(Render(fresh, Colour(20, 20)), PrepassMismatch);
}

TEST_F(StyleDispatch, FlatDetailedGetsThePalette)
{
    p.Int(P::Roto, P::RotoFlatDetailed);
    PrepassData data;
    log.fill = 6.0f;
    // Flat Detailed receives a palette and no tables, the reverse of Poster Paint.
    Prepare(data, Colour(20, 20));
    EXPECT_TRUE(log.gotPalette);
    EXPECT_FALSE(log.gotTables);
    // PrepareRoto casts the fill of 6.0 to the byte 6, so any palette byte shows whether the
    // pass's palette reached the record.
    EXPECT_EQ(data.head.palette.bytes[23], 6);
    Render(data, Colour(20, 20));
    EXPECT_TRUE(log.gotPalette);
    EXPECT_FALSE(log.gotTables);
}

}  // namespace
