// Builds the function table that chosen() falls back on without AVX2.
#define XXH3_BUILD_NAME g_xxh3Sse2
#define XXH3_BUILD_LABEL "baseline"
#include "prints/Xxh3Build.inc"
