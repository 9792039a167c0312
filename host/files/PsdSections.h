#pragma once
// What FreeImage's Photoshop writer leaves out or gets wrong, put into the
// file it wrote: the resolution as the original stored it, the layer that
// tells other readers that a document's alpha channel is its transparency,
// and the original's saved selections. And what its reader is shown of a
// file's image resources.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/files/PsdChannels.h"

namespace QV::Host::Files {

// The data of a Photoshop file's resolution resource (0x03ED: horizontal
// and vertical pixels per inch in 16.16 fixed point, each with the units it
// is shown in), exactly as the file holds it; empty when it has none.
// FreeImage 3.18 reads only its integer part, and only when the fraction is
// zero (ImageMagick writes 300 dpi as 300 + 1/65536): other files come back
// at 72 dpi through it.
std::string ReadPsdResolution(const std::string& path);

// `resolution` (what ReadPsdResolution gave) as the resolution resource of a
// Photoshop file in memory, in place of the one FreeImage wrote. False, the
// bytes unchanged, when they are not a Photoshop file whose resources can be
// walked.
bool WritePsdResolution(const std::string& resolution, std::string& psd);

// Where FreeImage's Photoshop reader, walking the image resources of the
// Photoshop file `f` (of `fileSize` bytes) as it does, reads the ID of each
// resource the picture does not need: shown there as 0, which it passes
// over by the resource's size. It is shown only the resolution (1005), the
// colour count of an indexed document (1046) and the ICC profile (1039),
// each when it is of its own size and lies wholly inside the section and
// the file; everything else (IPTC, EXIF, XMP, thumbnails and the rest),
// sound or not, is hidden. The program reads metadata through Exiv2.
std::vector<std::uint64_t> HiddenPsdResources(std::FILE* f, std::uint64_t fileSize);

// Where the layer and mask information of a Photoshop file in memory
// starts, and where its merged picture does (at its compression field).
// False when the bytes are not a Photoshop file of version 1 or 2 whose
// sections fit in them.
bool PsdSectionsAt(const std::string& psd, std::size_t& layers, std::size_t& merged);

// A greyscale document of two channels or an RGB one of four (raw or
// run-length coded), the last channel alpha, given one layer of the whole
// picture holding them all (the alpha as channel -1) and a negative layer
// count, which says that the merged picture's first extra channel is its
// transparency. Without them readers that follow the format (ImageMagick
// among them) take that channel for a saved selection and show the picture
// opaque. False, the bytes unchanged, when they are not such a document.
bool AddTransparencyLayer(std::string& psd);

// `planes` (saved selections, each of the document's size) appended to the
// merged picture of a Photoshop document in memory as further channels, in
// the form its other channels have (raw, or run-length rows whose lengths go
// at the end of the table), their samples brought to the document's depth
// (16 bits to 8 by the high byte, 8 to 16 as v * 257, floats clamped to
// 0..1), and the header's channel count raised. FreeImage writes none of a
// document's extra channels but its alpha. True, the bytes unchanged, when there are no
// planes; false, the bytes unchanged, when they cannot be appended.
bool AppendPsdChannels(const std::vector<PsdPlane>& planes, std::string& psd);

}  // namespace QV::Host::Files
