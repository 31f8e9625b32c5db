/*
 * Decides whether a new picture is a registered one, and measures how far apart they are. Both
 * questions go through LookupOf, which supplies the views of the new picture, and OrientationOf,
 * which picks the matching view; Likeness then reports the distance in that same view.
 */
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

int PictureMatch::OrientationOf(const SPictureLookup& lookup, const CFileInfo& registered,
                                std::size_t j) {
    const auto stored = SPictureHash::FromBytes(registered.Picture(j));
    if (!stored) {
        return -1;
    }
    const auto detail = SPictureHash::FromBytes(registered.PictureDetail(j));
    // A registered picture without a known detail passes null, leaving the fingerprint alone to
    // decide.
    return CPictureLookup::Match(lookup, *stored, detail ? &*detail : nullptr);
}

int PictureMatch::Orientation(const CFileInfo& pending, std::size_t i, const CFileInfo& registered,
                              std::size_t j) {
    // LookupOf needs a known fingerprint, so a missing one has to be turned away here first.
    if (pending.Picture(i).size() != SPictureHash::kBytes) {
        return -1;
    }
    return OrientationOf(LookupOf(pending, i), registered, j);
}

PictureMatch::SLikeness PictureMatch::Likeness(const CFileInfo& pending, std::size_t i,
                                               const CFileInfo& registered, std::size_t j) {
    const auto stored = SPictureHash::FromBytes(registered.Picture(j));
    if (!stored || pending.Picture(i).size() != SPictureHash::kBytes) {
        return {};
    }
    const SPictureLookup lookup = LookupOf(pending, i);
    const int o = OrientationOf(lookup, registered, j);
    // With no match (-1) the upright view 0 is measured, so a near miss still has figures to show.
    const SPictureView& view = lookup.views[static_cast<std::size_t>(o < 0 ? 0 : o)];
    // The compared count is the number of bits set in both halves of the strong mask: 40 in one
    // and 30 in the other give 70. A distance within the threshold is not proof of a match, as the
    // detail may still disagree.
    return {CPictureLookup::Distance(view, *stored),
            std::popcount(view.strong.high) + std::popcount(view.strong.low), view.threshold};
}
