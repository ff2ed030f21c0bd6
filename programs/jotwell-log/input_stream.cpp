// InputStream: blocks from a file or standard input, as they come.
#include "input_stream.h"

#include "kitbase/native/os.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace JotwellLog {

namespace Os = Kitbase::Native::Os;

InputStream::InputStream(const std::string& path, const FollowHooks* follow)
{
    if (path == "-") {
        // Standard input ends when its writer closes it, or when the
        // follow is stopped.
        follow_ = follow;
        file_ = stdin;
        name_ = "(standard input)";
        return;
    }
    name_ = path;
    follow_ = follow;
    bool missing = false;
    file_ = Os::open_read_stream(path, status_, error_, missing);
    owned_ = file_ != nullptr;
}

InputStream::InputStream(const std::string& name, const std::string& bytes)
    : in_memory_(true), name_(name), head_(bytes)
{
}

bool InputStream::status_now(Os::FileStatus& now) const { return owned_ && Os::stream_status(file_, now); }

InputStream::~InputStream()
{
    if (owned_) std::fclose(file_);
    Os::unwatch_directory(watch_);
}

std::string InputStream::peek(std::size_t n)
{
    while (head_.size() - head_at_ < n && !failed_ && file_) {
        char block[4096];
        const std::size_t want = n - (head_.size() - head_at_);
        const std::size_t got = read_file(block, want < sizeof block ? want : sizeof block);
        if (got == 0 && !(paused_ && telling_nothing())) break;
        head_.append(block, got);
    }
    return head_.substr(head_at_, n);
}

bool InputStream::telling_nothing() const
{
    // The format is told by the first byte after a byte order mark and
    // blanks: until it comes, a pause says nothing about it.
    if (follow_ && follow_->stopped && follow_->stopped()) return false;
    for (std::size_t i = head_at_; i < head_.size(); ++i)
        if (head_[i] == '\0' || !std::strchr(" \t\r\n\xEF\xBB\xBF", head_[i])) return false;
    return true;
}

std::size_t InputStream::read(char* to, std::size_t n)
{
    paused_ = false;
    if (head_at_ < head_.size()) {
        const std::size_t k = std::min(n, head_.size() - head_at_);
        std::memcpy(to, head_.data() + head_at_, k);
        head_at_ += k;
        return k;
    }
    if (failed_ || n == 0 || !file_) return 0;
    return read_file(to, n);
}

std::size_t InputStream::read_file(char* to, std::size_t n)
{
    paused_ = false;
    if (!Os::wait_readable(file_, pause_ms)) {
        // A pipe or terminal with nothing for now.
        paused_ = !(follow_ && follow_->stopped && follow_->stopped());
        return 0;
    }
    for (;;) {
        errno = 0;
        const long got = Os::read_some(file_, to, n);
        if (got > 0) {
            quiet_ = false;
            offset_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (got < 0) {
            failed_ = true;
            error_ = std::strerror(errno ? errno : EIO);
            return 0;
        }
        // At the end. A followed file waits there for its writer; once the
        // writer has moved on, what it wrote before has been read. A pipe
        // ends at its end.
        if (!follow_ || status_.kind != Os::FileStatus::Kind::regular || last_drain_ ||
            (follow_->stopped && follow_->stopped()))
            return 0;
        if (follow_->cut_short && follow_->cut_short(*this)) return 0;
        if (follow_->moved_on && follow_->moved_on(*this)) {
            last_drain_ = true;
            continue;
        }
        if (!watched_) {
            watched_ = true;
            const std::filesystem::path parent = std::filesystem::path(name_).parent_path();
            watch_ = Os::watch_directory(parent.empty() ? std::string(".") : parent.string());
        }
        if (watch_ >= 0)
            Os::wait_for_change(watch_, quiet_ ? quiet_ms : pause_ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        // Cut short and written again past where it was read, in the wait.
        if (follow_->cut_short && follow_->cut_short(*this)) return 0;
        const long more = Os::read_some(file_, to, n);
        if (more > 0) {
            quiet_ = false;
            offset_ += static_cast<std::uint64_t>(more);
            return static_cast<std::size_t>(more);
        }
        if (more < 0) continue; // reported by the read above on the next round
        paused_ = quiet_ = true;
        return 0;
    }
}

} // namespace JotwellLog
