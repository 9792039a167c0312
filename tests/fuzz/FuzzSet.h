#pragma once
// What both fuzz targets share: a parameter set holding every kind of entry,
// the checks run after each input, and a scratch folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/param/Parameters.h"

namespace ZintraFuzz {

extern const std::string Prefix;  // "Software\Quorvel\Zintra\"

// Every kind, a choice with labels, a registry-scaled double, a disabled
// entry and two entries sharing a name, with values apart from the defaults
// where that matters.
QV::Host::Param::Parameters EverySet();

// Aborts, naming the entry, unless every value is finite and within what its
// kind and range allow.
void CheckValuesValid(const QV::Host::Param::Parameters& set, const char* where);

// Aborts unless the two sets hold the same values: every kind, or (exact ==
// false) the kinds whose written form carries the whole value (integers,
// choices, booleans, texts). Disabled entries are left out when asked: a
// preset does not hold them.
void CheckSameValues(const QV::Host::Param::Parameters& a, const QV::Host::Param::Parameters& b, bool exact,
                     bool skipDisabled, const char* where);

// Every (group, key, value) of a settings file as the toolkit reads it,
// leaving out the keys of EverySet() under Prefix.
std::vector<std::string> OtherKeys(const std::string& fileBytes);

// Aborts, listing the differences, unless the two key lists are equal.
void CheckSameKeys(const std::vector<std::string>& before, const std::vector<std::string>& after, const char* where);

// A folder of this process for the files of one input, of the same name on
// every run while no other fuzz process runs; on shared memory when there
// is some, so the flushes of each save cost nothing.
const std::filesystem::path& ScratchFolder();

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Makes every toolkit assertion fatal: a damaged file must never raise one.
void AbortOnToolkitAssertions();

[[noreturn]] void Fail(const std::string& what);

}  // namespace ZintraFuzz
