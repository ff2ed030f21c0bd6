// OutputFileStream: the stream of output_file and error_file when they
// name a file. The file is opened through the native layer, which refuses
// a link, anything but a regular file, another user's file and one with
// other names, and never waits for a pipe's reader; it is emptied once it
// is known to be the process's own, and written at its end, so that two
// streams on one file keep each other's lines.
//
// Used by one configuration run, on its thread.
#pragma once

#include "kitbase/native/os.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace Jotwell {

class OutputFileStream : public std::ostream {
public:
    OutputFileStream();
    ~OutputFileStream() override;
    OutputFileStream(const OutputFileStream&) = delete;
    OutputFileStream& operator=(const OutputFileStream&) = delete;

    // Opens path (a library path) emptied; false and why when it is
    // refused or cannot be opened. A stream still open is closed first.
    bool open(const std::string& path, Kitbase::Native::Os::OutputRefusal& refusal);
    bool is_open() const { return buffer_.handle() >= 0; }
    // Writes what is buffered and closes the file; the state is cleared.
    void close();

private:
    class Buffer : public std::streambuf {
    public:
        Buffer();
        int handle() const { return handle_; }
        void attach(int handle);
        // Writes what is buffered, then lets the handle go; -1 when a
        // write failed.
        int detach();

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        bool write_out();

        int handle_;
        std::uint64_t size_limit_;
        char room_[4096];
    };

    Buffer buffer_;
};

} // namespace Jotwell
