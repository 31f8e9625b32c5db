// How long finding the drives takes: reading the mount table and naming each
// mount's drive (udev's links, or the file system's superblock where there
// are none), as the program does when a catalog opens and whenever a file
// system comes or goes.
//   bench_drives [RUNS]     prints the mounts, then the median and the
//                           slowest of RUNS readings (default 101)
// bench/drives_mounts.sh mounts 20 file system images for it (root).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drives/MountTable.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    const CMountTable table = CMountTable::Read();
    int known = 0;
    for (const CMountTable::SMount& mount : table.Mounts()) {
        known += mount.drive.id.empty() ? 0 : 1;
    }
    std::printf("%zu mounts, %d with a known drive\n", table.Mounts().size(), known);
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const CMountTable again = CMountTable::Read();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (again.Mounts().size() != table.Mounts().size()) {
            std::printf("the mounts changed during the runs\n");
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("reading the drives: median %.3f ms, slowest %.3f ms of %d runs\n",
                ms[ms.size() / 2], ms.back(), runs);
    return 0;
}
