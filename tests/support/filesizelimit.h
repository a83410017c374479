// Lowers this process's file size limit (RLIMIT_FSIZE) so that a write fails
// part way, as it does on a full disk, without root or a file system of its
// own; SIGXFSZ is ignored meanwhile so the write fails with EFBIG instead of
// ending the process. Both are restored when the object goes.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace rozsyl::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool set_ = false;
};

}  // namespace rozsyl::test
