// Folder totals against du, and a folder's files as records against find, on
// the same warm tree:
//   bench_folder make DIR [FOLDERS FILES]   build a tree (default 10,000 folders, 200,000 files)
//   bench_folder sum DIR                    print the total of DIR and the time it took
//   bench_folder files DIR                  take DIR's files in as records, as a drop with
//                                           "フォルダの中身を登録" on does; print their
//                                           number and the time it took (yardstick:
//                                           find DIR -type f -printf '%s %T@ %p\n')

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/RecordCapture.h"
#include "format/FileInfo.h"

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "make") {
        const std::string root = argv[2];
        const long folders = argc > 3 ? std::atol(argv[3]) : 10000;
        const long files = argc > 4 ? std::atol(argv[4]) : 200000;
        ::mkdir(root.c_str(), 0755);
        // Folders three levels deep: root/dNN/eNN/fNN...
        std::vector<std::string> dirs;
        for (long i = 0; i < folders; ++i) {
            const std::string a = root + "/d" + std::to_string(i % 20);
            const std::string b = a + "/e" + std::to_string((i / 20) % 25);
            const std::string c = b + "/f" + std::to_string(i);
            ::mkdir(a.c_str(), 0755);
            ::mkdir(b.c_str(), 0755);
            ::mkdir(c.c_str(), 0755);
            dirs.push_back(c);
        }
        for (long i = 0; i < files; ++i) {
            const std::string path =
                dirs[static_cast<std::size_t>(i % folders)] + "/file" + std::to_string(i) + ".dat";
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0)
                return 1;
            if (::ftruncate(fd, 1000 + i % 5000) != 0)
                return 1;
            ::close(fd);
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "sum") {
        const auto start = std::chrono::steady_clock::now();
        CRecordCapture capture;
        capture.m_nFolderSize = 0;
        capture.AccumulateFolderSize(argv[2]);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%llu bytes  %.3f s\n", static_cast<unsigned long long>(capture.m_nFolderSize),
                    s);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "files") {
        const auto start = std::chrono::steady_clock::now();
        CRecordCapture capture;
        capture.m_bFolderFiles = true;
        CFileInfo pending;
        const bool complete = capture.CapturePath(argv[2], pending);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu records%s  %.3f s\n", pending.GetCount(),
                    complete ? "" : " (a folder could not be read)", s);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_folder make DIR [FOLDERS FILES] | sum DIR | files DIR\n");
    return 2;
}
