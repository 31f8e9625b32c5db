#include "io/OrderedPieces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SState {
    std::string piece;
};

// Runs `pieces` pieces whose text is their number, writing stopping at
// `stopAt` and making throwing at `throwAt`; returns what was written.
std::vector<std::string> RunPieces(std::size_t pieces, std::size_t stopAt, std::size_t throwAt,
                                   bool& threw) {
    std::vector<std::string> written;
    threw = false;
    try {
        const bool ran = COrderedPieces::Run(
            pieces, [] { return SState(); },
            [&](SState& s, std::size_t p) {
                if (p == throwAt) {
                    throw std::runtime_error("piece " + std::to_string(p));
                }
                s.piece = std::to_string(p);
            },
            [&](const SState& s) {
                if (written.size() == stopAt) {
                    return false;
                }
                written.push_back(s.piece);
                return true;
            });
        EXPECT_TRUE(ran);
    } catch (const std::runtime_error&) {
        threw = true;
    }
    return written;
}

}  // namespace

// Pieces made on two threads come out in order, each once; a write that
// fails stops the rest, and a piece that cannot be made stops both threads
// and its exception comes out, with what was written before it.
TEST(OrderedPiecesTest, PiecesComeOutInOrderAndStopsStopBothThreads) {
    constexpr std::size_t kNever = ~std::size_t{0};
    const struct {
        std::size_t pieces, stopAt, throwAt;
        std::size_t expectWritten;
        bool expectThrow;
    } cases[] = {
        {0, kNever, kNever, 0, false}, {1, kNever, kNever, 1, false},
        {2, kNever, kNever, 2, false}, {257, kNever, kNever, 257, false},
        {257, 0, kNever, 0, false},    {257, 100, kNever, 100, false},
        {257, 101, kNever, 101, false}, {257, kNever, 0, 0, true},
        {257, kNever, 150, 150, true}, {257, kNever, 151, 151, true},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 20; ++round) {
            bool threw = false;
            const std::vector<std::string> written = RunPieces(c.pieces, c.stopAt, c.throwAt, threw);
            EXPECT_EQ(threw, c.expectThrow) << c.pieces << " " << c.stopAt << " " << c.throwAt;
            // A throwing piece is made before the pieces behind it are
            // written; those before it may or may not be out yet.
            if (c.expectThrow) {
                ASSERT_LE(written.size(), c.expectWritten);
            } else {
                ASSERT_EQ(written.size(), c.expectWritten);
            }
            for (std::size_t k = 0; k < written.size(); ++k) {
                ASSERT_EQ(written[k], std::to_string(k));
            }
        }
    }
}
