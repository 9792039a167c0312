/*
 * Builds the too-small error's user message, giving the picture as columns by rows and the square
 * minimum, and keeps all three numbers for the accessors.
 */
#include "plugin/PluginErrors.h"

namespace Plugin {

TileTooSmall::TileTooSmall(int rows, int cols, int minimum)
    : QV::Exception("The picture is too small for this style: " + std::to_string(cols) + " x " +
                    std::to_string(rows) + " pixels, at least " + std::to_string(minimum) + " x " +
                    std::to_string(minimum) + " are needed."),
      rows_(rows), cols_(cols), minimum_(minimum)
{
}

}  // namespace Plugin
