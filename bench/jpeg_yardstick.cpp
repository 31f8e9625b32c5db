// The yardstick of a picture check's processor time: the JPEG files of a
// list decoded at 1/8 of their size in grey by libjpeg-turbo, one after the
// other in this one process, with one decoder for them all. Prints the
// files decoded and the processor time the decodes took (reading the list and
// starting the program are not counted).
//
//   jpeg_yardstick LIST
//       LIST: one path a line, `#` starts a comment; files whose name does
//       not end in .jpg or .jpeg (any case) are left out, as `bench_picture
//       cpu` leaves them out.

#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool isJpegName(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == "jpg" || ext == "jpeg";
}

struct SError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<SError*>(info->err)->back, 1);
}

void quiet(j_common_ptr /*info*/, int /*level*/) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jpeg_yardstick LIST\n");
        return 2;
    }
    std::vector<std::string> files;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#' && isJpegName(line)) {
            files.push_back(line);
        }
    }
    jpeg_decompress_struct info{};
    SError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onError;
    error.manager.emit_message = quiet;
    jpeg_create_decompress(&info);
    std::vector<unsigned char> row;
    volatile int decoded = 0;  // volatile: kept across the jumps back from errors
    volatile int failed = 0;
    const double start = threadCpuSeconds();
    for (const std::string& path : files) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            failed = failed + 1;
            continue;
        }
        if (setjmp(error.back) != 0) {
            jpeg_abort_decompress(&info);
            std::fclose(file);
            failed = failed + 1;
            continue;
        }
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        info.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&info);
        row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        std::fclose(file);
        decoded = decoded + 1;
    }
    const double seconds = threadCpuSeconds() - start;
    jpeg_destroy_decompress(&info);
    std::printf("%d decoded %d failed %.6f s\n", static_cast<int>(decoded), static_cast<int>(failed), seconds);
    return failed == 0 ? 0 : 1;
}
