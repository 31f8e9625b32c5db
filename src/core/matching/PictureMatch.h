#pragma once

#include <cstddef>

#include "picture/PictureLookup.h"

class CFileInfo;

// The rule of the criterion 似た画像 between a new (pending) record and a
// registered one: the new picture, in one of its eight orientations or as a
// cut copy, differs from the registered fingerprint in at most its threshold
// of strong bits, and, where the registered picture's detail is known and
// the new one was decoded in this session, their detail agrees too
// (CPictureLookup::Match, PictureDetail.h). A new picture read in this
// session brings its lookup (CFileInfo::PictureLookup); one without is
// looked up upright with every bit counted, as its fingerprint alone allows.
namespace PictureMatch {

// What pending record i is looked up with; its fingerprint must be known.
[[nodiscard]] SPictureLookup LookupOf(const CFileInfo& pending, std::size_t i);

// The orientation (0 upright .. 7, see SPictureView) in which pending record
// i's picture is registered record j's; -1 when it is not, or either has no
// fingerprint.
[[nodiscard]] int Orientation(const CFileInfo& pending, std::size_t i, const CFileInfo& registered,
                              std::size_t j);

// The same for a new picture's lookup already at hand (LookupOf): the view
// in which it is registered record j's picture; -1 when none, or j has no
// fingerprint.
[[nodiscard]] int OrientationOf(const SPictureLookup& lookup, const CFileInfo& registered,
                                std::size_t j);

// How far pending record i's picture is from registered record j's, as the
// rule above compares them: in the orientation in which it matched (upright
// when it did not), the strong bits compared, how many of them differ, and
// the most that may differ for the two to be alike (-1: the new picture has
// too little structure to be alike to anything). `differing` is -1 when
// either has no fingerprint.
struct SLikeness {
    int differing = -1;
    int compared = 0;
    int limit = -1;
};
[[nodiscard]] SLikeness Likeness(const CFileInfo& pending, std::size_t i,
                                 const CFileInfo& registered, std::size_t j);

}  // namespace PictureMatch
