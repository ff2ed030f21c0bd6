// The stream over an output_file or error_file file.
#include "jotwell/config/output_file_stream.h"

namespace Jotwell {

namespace Os = Kitbase::Native::Os;

// Collects output_file and error_file text in a 4096-byte array and passes it to the native layer
// in whole chunks. open closes any earlier file, then attaches the new handle, which also reads
// the process's file size limit that every write is held to. overflow, sync and detach all drain
// the array through write_out, and detach then closes the handle.
OutputFileStream::Buffer::Buffer() : handle_(-1), size_limit_(UINT64_MAX) { setp(room_, room_ + sizeof room_); }

void OutputFileStream::Buffer::attach(int handle)
{
    handle_ = handle;
    size_limit_ = Os::file_size_limit();
    setp(room_, room_ + sizeof room_);
}

int OutputFileStream::Buffer::detach()
{
    const bool written = write_out();
    if (handle_ >= 0) Os::close_file(handle_);
    handle_ = -1;
    return written ? 0 : -1;
}

bool OutputFileStream::Buffer::write_out()
{
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    // The array is emptied before the checks, so bytes that fail to go out, or that have no file
    // to go to, are dropped and not retried.
    setp(room_, room_ + sizeof room_);
    if (size == 0) return true;
    if (handle_ < 0) return false;
    Os::WriteFailure failure;
    return Os::write_file(handle_, room_, size, size_limit_, failure);
}

OutputFileStream::Buffer::int_type OutputFileStream::Buffer::overflow(int_type c)
{
    if (!write_out()) return traits_type::eof();
    // An eof argument only asks for a flush: once the array is drained, success is reported as
    // not_eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutputFileStream::Buffer::sync() { return write_out() ? 0 : -1; }

OutputFileStream::OutputFileStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

OutputFileStream::~OutputFileStream() { buffer_.detach(); }

bool OutputFileStream::open(const std::string& path, Os::OutputRefusal& refusal)
{
    close();
    const int handle = Os::open_output_file(path, refusal);
    if (handle < 0) return false;
    buffer_.attach(handle);
    return true;
}

void OutputFileStream::close()
{
    buffer_.detach();
    clear();
}

} // namespace Jotwell
