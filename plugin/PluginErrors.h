#pragma once
// The ways a call into the plug-in can fail other than by cancellation. All
// carry a message for the user and derive from QV::Exception, so every render
// loop that reports host failures reports these too; none of them can be
// mistaken for a cancellation (QV::Interrupted / Plugin::Interrupted) or for a
// rendered result.
#include <string>

#include "host/system/Exception.h"

namespace Plugin {

// A parameter index beyond the set, or a definition without a target set.
class ParameterError : public QV::Exception {
public:
    using QV::Exception::Exception;
};

// The chosen style's render or prepare pass is not part of this build.
class StyleNotAvailable : public QV::Exception {
public:
    using QV::Exception::Exception;
};

// The tile is smaller than the chosen style can render.
class TileTooSmall : public QV::Exception {
public:
    TileTooSmall(int rows, int cols, int minimum);
    int Rows() const noexcept { return rows_; }
    int Cols() const noexcept { return cols_; }
    int Minimum() const noexcept { return minimum_; }

private:
    int rows_, cols_, minimum_;
};

// The prepare-pass data does not fit the settings of the render (it was
// prepared for other settings, or never).
class PrepassMismatch : public QV::Exception {
public:
    using QV::Exception::Exception;
};

}  // namespace Plugin
