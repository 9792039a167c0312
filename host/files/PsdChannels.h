#pragma once
// A Photoshop file's merged picture read channel by channel where FreeImage
// 3.18's reader drops or misreads them (transparency, saved selections, the
// colour table), its layers counted, and the damage its reader would write
// past its buffers on.
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// FreeImage 3.18's Photoshop reader trusts the file's channel count and
// run-length tables and writes past its buffers when they are damaged. Empty
// when the structure it relies on is sound, else what is wrong.
std::string PsdDamage(const std::string& path);

// The colour mode in a Photoshop file's header (0 bitmap, 1 greyscale, 2
// indexed colour, 3 RGB, 4 CMYK, ...); -1 when the file is not one.
int PsdColourMode(const std::string& path);
constexpr int kPsdGreyscale = 1, kPsdCmyk = 4;
// The most channels a Photoshop file's merged picture may have.
constexpr int kPsdMostChannels = 56;

// The channels in a Photoshop file's header; -1 when the file is not one.
int PsdChannelCount(const std::string& path);

// The colour table of an 8-bit indexed-colour Photoshop file, which
// FreeImage 3.18 does not apply (it reads the indices as grey levels).
// False when the file is not one or its table cannot be read.
bool PsdColourTable(const std::string& path, RGBQUAD table[256]);

// One channel of a picture, top row first, in samples of `depth` bits (the
// bits of a float at 32).
struct PsdPlane {
    std::uint32_t width = 0, height = 0;
    int depth = 0;
    std::vector<std::uint32_t> samples;
};

// Channel `channel` (0 first) of a Photoshop file's merged picture of 8, 16
// or 32 bits, raw or run-length coded; a bitmap document's channels of a
// bit a pixel come as 8-bit grey levels (a set bit black). False when the
// file has no such channel or it cannot be read.
bool PsdChannel(const std::string& path, int channel, PsdPlane& plane);

// Whether a Photoshop file's merged picture has transparency: its stored
// layer count is negative, which says that the first channel after the
// colour channels holds it, and it has such a channel. Without that every
// extra channel is a saved selection (an alpha channel in Photoshop's
// sense), and the picture is opaque. FreeImage 3.18 reads an RGB
// document's fourth channel as alpha whatever the count, and drops a
// greyscale or CMYK document's extra channels.
bool PsdMergedTransparency(const std::string& path);

// The merged picture's transparency channel; false when it has none or it
// cannot be read.
bool PsdTransparency(const std::string& path, PsdPlane& plane);

// How many saved selections a Photoshop file's merged picture holds (its
// channels after the colour channels and the transparency); -1 when its
// channels cannot be read one by one (a depth or compression PsdChannel
// does not read), so that PsdSelections would fail.
int PsdSelectionCount(const std::string& path);

// Every channel of a Photoshop file's merged picture after its colour
// channels and its transparency: its saved selections, none for most
// files. False when one cannot be read.
bool PsdSelections(const std::string& path, std::vector<PsdPlane>& planes);

// Layers of a PSD (or PSB) file: the count in its layer information, whose
// sign only says whether the first alpha channel is the merged transparency.
int PsdLayerCount(const std::string& path);

}  // namespace QV::Host::Files
