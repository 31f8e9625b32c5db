#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// While it lives, the calling thread, and the threads it starts, open files as
// user 65534 (their file system user id; every other credential stays), so
// that permissions hold even when the tests run as root. Does nothing for a
// process that is not root, whose permissions hold anyway.
class CUnprivilegedFiles {
public:
    CUnprivilegedFiles() {
        if (::geteuid() == 0) {
            m_previous = ::setfsuid(65534);
            m_changed = true;
        }
    }
    ~CUnprivilegedFiles() {
        if (m_changed) {
            ::setfsuid(static_cast<uid_t>(m_previous));
        }
    }
    CUnprivilegedFiles(const CUnprivilegedFiles&) = delete;
    CUnprivilegedFiles& operator=(const CUnprivilegedFiles&) = delete;

private:
    bool m_changed = false;
    int m_previous = 0;
};
