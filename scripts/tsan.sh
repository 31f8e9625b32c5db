#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer in build-tsan/ and runs those that use
# more than one thread: the core (folder walk, trash, sorting), the picture
# fingerprints read side by side (media), and the desktop program's drop intake,
# check result dialog (with its picture previews) and content recording. Qt itself is not built with
# ThreadSanitizer; tests/tsan/qt.supp leaves out what happens inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
flags="-fsanitize=thread -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
cmake --build build-tsan -j"$(nproc)" --target core_tests media_tests gui_IntakeTest \
  gui_CheckResultTest gui_RecordContentTest
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan/qt.supp"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# The program's settings go to the user's folders: these, never the user's.
export XDG_CONFIG_HOME="$PWD/build-tsan/user/config" XDG_STATE_HOME="$PWD/build-tsan/user/state"
build-tsan/tests/core_tests
build-tsan/tests/media_tests
build-tsan/tests/gui/gui_IntakeTest
build-tsan/tests/gui/gui_CheckResultTest
build-tsan/tests/gui/gui_RecordContentTest
echo "ThreadSanitizer: no race"
