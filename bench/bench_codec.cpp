// One code page 932 conversion per short string: the lookup tables against one
// iconv call per string.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "format/Cp932Codec.h"

namespace {

// Built once, on the first call, and shared so that both benchmarks convert the same strings.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {
        "写真_旅行_京都123.jpg", "議事録（第３回）.pdf", "アーカイブ／読み込み専用",
        "/home/hanako/ダウンロード/見積書.xlsx", "家族アルバム2021.zip"};
    return texts;
}

void BM_TableEncode(benchmark::State& state) {
    const CCp932Codec& codec = CCp932Codec::Instance();
    std::string out;
    for (auto _ : state) {
        for (const auto& t : Texts()) {
            // EncodeAppend adds to out, so without this the text would grow with every string.
            out.clear();
            benchmark::DoNotOptimize(codec.EncodeAppend(t, out));
        }
    }
    // Counts strings, not rounds over the list, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(Texts().size()));
}
BENCHMARK(BM_TableEncode);

void BM_IconvEncode(benchmark::State& state) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    char out[256];
    for (auto _ : state) {
        for (const auto& t : Texts()) {
            char* in = const_cast<char*>(t.data());
            std::size_t inLeft = t.size();
            char* o = out;
            std::size_t outLeft = sizeof out;
            // Puts the descriptor back in its initial state, so no string depends on the one
            // before. iconv also advances the pointers and counts it is given, which is why they
            // are set anew for each string.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
        }
    }
    iconv_close(cd);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(Texts().size()));
}
BENCHMARK(BM_IconvEncode);

}  // namespace

BENCHMARK_MAIN();
