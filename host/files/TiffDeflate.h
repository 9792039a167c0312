#pragma once
// libtiff inflates a Deflate strip or tile through libdeflate when it is
// built with it (Debian's is), in one call over the strip's buffer: data
// holding more than the strip's size leave its end unwritten, reported
// whole. Every TIFF handle of the process inflates through zlib instead,
// which fills the buffer or fails where the data end early.
namespace QV::Host::Files {

// Registers, once, Deflate codecs that choose zlib as each handle starts.
void InflateTiffThroughZlib();

}  // namespace QV::Host::Files
