// Compiled with -mavx2 (see CMakeLists.txt): used only where the processor runs AVX2.
#define XXH3_BUILD_NAME g_xxh3Avx2
#define XXH3_BUILD_LABEL "avx2"
#include "prints/Xxh3Build.inc"
