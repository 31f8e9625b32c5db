#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/FileInfo.h"

// A catalog of `n` records that looks like a real one: mostly ASCII names, about
// one in five Japanese, paths of 40 to 120 bytes, grouped sizes, the usual
// attribute words and times to the second.
[[nodiscard]] CFileInfo MakeBenchCatalog(std::size_t n, std::uint32_t seed = 1);

// `n` records of which about `dupShare` are copies (name and size) of records of
// `registered`, the rest new.
[[nodiscard]] CFileInfo MakeBenchPending(const CFileInfo& registered, std::size_t n,
                                         double dupShare, std::uint32_t seed = 2);

// The paths of the entries of `folder` (not those starting with "."), sorted.
[[nodiscard]] std::vector<std::string> FilesIn(const std::string& folder);
