#pragma once

#include <atomic>
#include <string>

// Why a file gave no picture, when that is worth telling: a decode that was
// stopped, or a file that announces a picture format and still cannot be read
// (damaged, truncated, or over one of the bounds on what a decode may take).
// A file that announces no picture format leaves both empty: it simply is no
// picture.
struct SPictureTrouble {
    bool stopped = false;  // the stop flag ended the decode
    std::string reason;    // what is wrong with the picture, for the user; empty: nothing
};

// What a caller gives a decode besides the file: a flag that stops it (a
// decode in progress ends within a fraction of a second once it is set), and
// where to say why there is no picture. Both optional.
struct SPictureControl {
    const std::atomic<bool>* stop = nullptr;
    SPictureTrouble* trouble = nullptr;
};
