/*
 * Checks the static table kControlRows, which gives each parameter row a kind and the ids of its
 * label, value and slider windows, against the parameter set the product host defines. Row i is
 * matched with entry i of that set. The tests cover the row count, whether kinds suit their
 * entries, the id ranges and per-kind layout, the blur groups' sharing of the main group's
 * windows, and ids that serve two rows.
 */
#include "app/window/ControlTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/ZintHost.h"
#include "plugin/ParameterIndex.h"

namespace {

using namespace Zintra;
using QV::Host::Param::ParamKind;
using K = ControlRowKind;
namespace P = Plugin::ParamIndex;

// The host is a function-level static built once and reused, while each call returns a new set
// with the product's parameters defined on it.
std::unique_ptr<QV::Host::Param::Parameters> ProductParameters()
{
    static ZintHost host;
    auto set = host.NewParameters();
    host.DefineParameters(*set);
    return set;
}

// An id below zero names no fixed window, so the range and uniqueness checks skip it.
bool Fixed(int id) { return id >= 0; }

// The size test comes first so s.size() - tail.size() cannot wrap around; "Goth Blur Radius" with
// " Blur Radius" compares from position 4.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The table fits exactly the product's count: one row fewer or one more must both be refused.
TEST(ControlTable, HasOneRowPerParameterOfTheProduct)
{
    const auto set = ProductParameters();
    EXPECT_TRUE(ControlTableFits(set->Count()));
    EXPECT_FALSE(ControlTableFits(set->Count() - 1));
    EXPECT_FALSE(ControlTableFits(set->Count() + 1));
}

// Each row's kind of controls suits its parameter's kind and name.
TEST(ControlTable, RowKindsSuitTheirParameters)
{
    const auto set = ProductParameters();
    for (std::size_t i = 0; i < kControlRows.size(); ++i) {
        const auto& entry = set->Entry(i);
        const ParamKind kind = entry.kind;
        switch (kControlRows[i].kind) {
        case K::Field:
            EXPECT_TRUE(kind == ParamKind::Int || kind == ParamKind::Double) << i << " " << entry.name;
            break;
        case K::Choice:
            // A Color entry is also accepted in a Choice row.
            EXPECT_TRUE(kind == ParamKind::Choice || kind == ParamKind::Color) << i << " " << entry.name;
            break;
        case K::CheckBox: EXPECT_EQ(kind, ParamKind::Bool) << i << " " << entry.name; break;
        case K::StyleBook: EXPECT_EQ(i, P::Roto); break;
        case K::SupersmartShared:
            // Supersmart rows are checked by the entry name's suffix, not by its kind.
            EXPECT_TRUE(EndsWith(entry.name, " Blurring") || EndsWith(entry.name, " Test Radius")) << entry.name;
            break;
        case K::SupersmartOwn: EXPECT_TRUE(EndsWith(entry.name, " Blur Radius")) << entry.name; break;
        case K::MainBlurCopy: EXPECT_NE(entry.name.find("Blur "), std::string::npos) << entry.name; break;
        }
    }
}

// The windows each kind has, and where each fixed id lies.
TEST(ControlTable, EveryRowHasTheWindowsOfItsKindInsideTheIdRanges)
{
    for (std::size_t i = 0; i < kControlRows.size(); ++i) {
        const ControlRowIds& r = kControlRows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_NE(r.value, kNoWindow);
        // Only fixed ids are range-checked: the style book's must lie in the layout id range,
        // every other row's in the parameter id range.
        for (int id : {r.label, r.value, r.slider}) {
            if (!Fixed(id))
                continue;
            if (r.kind == K::StyleBook) {
                EXPECT_GE(id, kFirstLayoutWindowId);
                EXPECT_LE(id, kLastLayoutWindowId);
            } else {
                EXPECT_GE(id, kFirstParameterWindowId);
                EXPECT_LE(id, kLastParameterWindowId);
            }
        }
        switch (r.kind) {
        case K::Field:
            // A page row: label N, field N + 1, slider N + 2.
            EXPECT_EQ(r.value, r.label + 1);
            EXPECT_EQ(r.slider, r.label + 2);
            break;
        case K::Choice:
            EXPECT_TRUE(Fixed(r.label));
            EXPECT_EQ(r.slider, kNoWindow);
            break;
        case K::CheckBox:
        case K::StyleBook:
            EXPECT_EQ(r.label, kNoWindow);
            EXPECT_EQ(r.slider, kNoWindow);
            break;
        case K::SupersmartShared: {
            // Asserted so i - 3 cannot wrap below zero; a shared row reuses the field and slider
            // of the row three above it and gets an added label.
            ASSERT_GE(i, 3u);
            EXPECT_EQ(r.label, kAddedWindow);
            EXPECT_EQ(r.value, kControlRows[i - 3].value);
            EXPECT_EQ(r.slider, kControlRows[i - 3].slider);
            break;
        }
        case K::SupersmartOwn:
            EXPECT_EQ(r.label, kAddedWindow);
            EXPECT_EQ(r.value, kAddedWindow);
            EXPECT_EQ(r.slider, kAddedWindow);
            break;
        case K::MainBlurCopy: break;
        }
    }
}

// The three style blur groups reuse the main group's windows row for row; the
// two groups with windows of their own carry their Supersmart rows.
TEST(ControlTable, BlurGroupsShareTheMainGroupsWindows)
{
    // The main and outline groups keep windows of their own, so only their Supersmart rows are
    // marked shared or own.
    for (std::uint64_t g : {P::Blur, P::OutlineBlur}) {
        EXPECT_EQ(kControlRows[g + P::GroupBlurring].kind, K::SupersmartShared) << g;
        EXPECT_EQ(kControlRows[g + P::GroupTestRadius].kind, K::SupersmartShared) << g;
        EXPECT_EQ(kControlRows[g + P::GroupBlurRadius].kind, K::SupersmartOwn) << g;
    }
    for (std::uint64_t g : {P::EdgesBlur, P::GothBlur, P::HeatVisionBlur}) {
        // Every offset of the three style groups must point at the main group's windows at the
        // same offset.
        for (std::uint64_t k = 0; k < P::GroupSize; ++k) {
            const ControlRowIds& copy = kControlRows[g + k];
            const ControlRowIds& main = kControlRows[P::Blur + k];
            EXPECT_EQ(copy.kind, K::MainBlurCopy) << g + k;
            EXPECT_EQ(copy.label, main.label) << g + k;
            EXPECT_EQ(copy.value, main.value) << g + k;
            EXPECT_EQ(copy.slider, main.slider) << g + k;
        }
    }
    std::size_t copies = 0;
    for (const ControlRowIds& r : kControlRows)
        copies += r.kind == K::MainBlurCopy;
    // Counting every MainBlurCopy row against three whole groups catches a copy placed anywhere
    // else.
    EXPECT_EQ(copies, 3 * P::GroupSize) << "a blur copy outside the three style groups";
}

// Apart from the shared blur rows, no window belongs to two parameters.
TEST(ControlTable, FixedIdsBelongToOneParameterEach)
{
    std::map<int, std::size_t> owner;
    for (std::size_t i = 0; i < kControlRows.size(); ++i) {
        const ControlRowIds& r = kControlRows[i];
        // Skipped because the test above requires their ids to repeat other rows' ids.
        if (r.kind == K::MainBlurCopy || r.kind == K::SupersmartShared)
            continue;
        for (int id : {r.label, r.value, r.slider}) {
            if (!Fixed(id))
                continue;
            // On a duplicate, emplace leaves the first row in place, so it->second names the
            // earlier owner.
            const auto [it, fresh] = owner.emplace(id, i);
            EXPECT_TRUE(fresh) << "id " << id << " in rows " << it->second << " and " << i;
        }
    }
}

}  // namespace
