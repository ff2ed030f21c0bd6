// InputStream: one input of the reader (a file or standard input) read in
// blocks, with its first bytes available before reading starts so that
// the format can be told from them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace JotwellLog {

class InputStream {
public:
    // Opens path for reading, or takes standard input for "-". Check ok().
    explicit InputStream(const std::string& path);
    // Reads the given bytes (copied), named name: for callers that hold an
    // input in memory, such as a fuzzer.
    InputStream(const std::string& name, const std::string& bytes);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    bool ok() const { return file_ != nullptr || in_memory_; }
    // Why the input could not be opened or read.
    const std::string& error() const { return error_; }
    // The name diagnostics use: the path, or "(standard input)".
    const std::string& name() const { return name_; }

    // Up to n of the input's first bytes, without consuming them; fewer
    // when the input is shorter.
    std::string peek(std::size_t n);

    // Reads up to n bytes into to; 0 at the end or on a read error (then
    // failed() is true and error() says why).
    std::size_t read(char* to, std::size_t n);
    bool failed() const { return failed_; }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    bool in_memory_ = false;
    bool failed_ = false;
    std::string name_;
    std::string error_;
    std::string head_; // peeked bytes not yet handed out
    std::size_t head_at_ = 0;
};

} // namespace JotwellLog
