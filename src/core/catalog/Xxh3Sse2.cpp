// Sets the name and label that Xxh3Build.inc is compiled with.
#define XXH3_BUILD_NAME g_xxh3Sse2
#define XXH3_BUILD_LABEL "baseline"
#include "catalog/Xxh3Build.inc"
