// InputStream: blocks from a file or standard input.
#include "input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace JotwellLog {

InputStream::InputStream(const std::string& path)
{
    if (path == "-") {
        file_ = stdin;
        name_ = "(standard input)";
        return;
    }
    name_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error_ = std::strerror(errno);
        return;
    }
    owned_ = true;
}

InputStream::InputStream(const std::string& name, const std::string& bytes)
    : in_memory_(true), name_(name), head_(bytes)
{
}

InputStream::~InputStream()
{
    if (owned_) std::fclose(file_);
}

std::string InputStream::peek(std::size_t n)
{
    while (head_.size() - head_at_ < n && !failed_ && file_) {
        char block[4096];
        const std::size_t want = n - (head_.size() - head_at_);
        const std::size_t got = std::fread(block, 1, want < sizeof block ? want : sizeof block, file_);
        if (got == 0) {
            if (std::ferror(file_)) {
                failed_ = true;
                error_ = std::strerror(errno);
            }
            break;
        }
        head_.append(block, got);
    }
    return head_.substr(head_at_, n);
}

std::size_t InputStream::read(char* to, std::size_t n)
{
    if (head_at_ < head_.size()) {
        const std::size_t k = std::min(n, head_.size() - head_at_);
        std::memcpy(to, head_.data() + head_at_, k);
        head_at_ += k;
        return k;
    }
    if (failed_ || n == 0 || !file_) return 0;
    errno = 0;
    const std::size_t got = std::fread(to, 1, n, file_);
    if (got == 0 && std::ferror(file_)) {
        failed_ = true;
        error_ = std::strerror(errno ? errno : EIO);
    }
    return got;
}

} // namespace JotwellLog
