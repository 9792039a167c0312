#pragma once
// Effect parameters given on the probe's command line by their own names.
#include <string>

#include "host/param/Parameters.h"

namespace Probe {

// Sets every entry called `name` (two entries share some names) from text:
// a number, on/off, a choice by its label or index, a colour "r,g,b" of 0 to
// 1. Throws std::invalid_argument for an unknown name or a value that does
// not fit the entry.
void SetByName(QV::Host::Param::Parameters& set, const std::string& name, const std::string& text);

}  // namespace Probe
