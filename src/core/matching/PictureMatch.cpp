#include "matching/PictureMatch.h"

#include <bit>

#include "format/FileInfo.h"

SPictureLookup PictureMatch::LookupOf(const CFileInfo& pending, std::size_t i) {
    const auto hash = SPictureHash::FromBytes(pending.Picture(i)).value_or(SPictureHash{});
    // A lookup is the one of this fingerprint only when its upright view has
    // the fingerprint's bits: a fingerprint set again without one leaves it
    // stale.
    if (const auto lookup = SPictureLookup::FromBytes(pending.PictureLookup(i));
        lookup && lookup->views[0].bits == hash) {
        return *lookup;
    }
    return CPictureLookup::OfHash(hash);
}

namespace {

// Registered record j's fingerprint and detail, and the view of pending
// record i's lookup that matches them (-1: none).
int matchOf(const SPictureLookup& lookup, const CFileInfo& registered, std::size_t j,
            const SPictureHash& stored) {
    const auto detail = SPictureHash::FromBytes(registered.PictureDetail(j));
    return CPictureLookup::Match(lookup, stored, detail ? &*detail : nullptr);
}

}  // namespace

int PictureMatch::Orientation(const CFileInfo& pending, std::size_t i, const CFileInfo& registered,
                              std::size_t j) {
    const auto stored = SPictureHash::FromBytes(registered.Picture(j));
    if (!stored || pending.Picture(i).size() != SPictureHash::kBytes) {
        return -1;
    }
    return matchOf(LookupOf(pending, i), registered, j, *stored);
}

PictureMatch::SLikeness PictureMatch::Likeness(const CFileInfo& pending, std::size_t i,
                                               const CFileInfo& registered, std::size_t j) {
    const auto stored = SPictureHash::FromBytes(registered.Picture(j));
    if (!stored || pending.Picture(i).size() != SPictureHash::kBytes) {
        return {};
    }
    const SPictureLookup lookup = LookupOf(pending, i);
    const int o = matchOf(lookup, registered, j, *stored);
    const SPictureView& view = lookup.views[static_cast<std::size_t>(o < 0 ? 0 : o)];
    return {CPictureLookup::Distance(view, *stored),
            std::popcount(view.strong.high) + std::popcount(view.strong.low), view.threshold};
}
