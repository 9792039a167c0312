#pragma once
// The toolkit's box shrink (wxImage::ResampleBox, which a high-quality
// rescale to a smaller size in both directions runs) in bands of output rows,
// so that the bands can run on several threads and still give the bytes of
// the whole shrink. Its rule is computed here in exact integers: the
// toolkit's floating-point boxes read past the picture for some sizes. Output row y of a shrink of H rows to h averages source
// rows floor(y H / h) to ceil((y + 1) H / h) - 1, with the columns likewise:
// a band whose first and end rows fall on whole source rows (multiples of
// h / gcd(H, h)) is exactly the shrink of the source rows it covers.
#include <wx/image.h>

namespace QV::Host::App {

// The row step of the bands of a shrink of `from` rows to `to` (1 to
// from - 1).
int BoxShrinkRowStep(int from, int to);

// Rows [first, end) of image.ResampleBox(width, height), for first and end
// multiples of the row step or the height. The source's samples are read in
// place (the source must stay unchanged meanwhile) and never outside it. The
// result is not valid when the toolkit could not allocate it.
wxImage BoxShrinkRows(const wxImage& image, int width, int height, int first, int end);

}  // namespace QV::Host::App
