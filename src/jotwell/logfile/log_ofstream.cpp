// Opening, re-opening, closing a log file's output, and handing records to
// the system.
#include "jotwell/logfile/log_ofstream.h"

#include "jotwell/env/echo.h"
#include "jotwell/logfile/commit_queue.h"
#include "jotwell/logfile/log_file_namer.h"

#include <iostream>

namespace Jotwell {

namespace Os = Kitbase::Native::Os;

LogOfstream::LogOfstream(const std::string& path)
    : std::ostream(nullptr), namer_(nullptr), name_(path), handle_(-1), opened_(false), created_(false),
      to_screen_(false), lost_(false), size_limit_(UINT64_MAX), queue_(nullptr)
{
    rdbuf(&buffer_);
    imbue(std::locale::classic());
    open();
}

LogOfstream::LogOfstream(LogFileNamer& namer)
    : std::ostream(nullptr), namer_(&namer), name_(namer.make_name()), handle_(-1), opened_(false), created_(false),
      to_screen_(false), lost_(false), size_limit_(UINT64_MAX), queue_(nullptr)
{
    rdbuf(&buffer_);
    imbue(std::locale::classic());
    open();
}

LogOfstream::LogOfstream()
    : std::ostream(nullptr), namer_(nullptr), name_("ToScreen"), handle_(-1), opened_(false), created_(false),
      to_screen_(true), lost_(false), size_limit_(UINT64_MAX), queue_(nullptr)
{
    rdbuf(&buffer_);
    imbue(std::locale::classic());
    open();
}

LogOfstream::~LogOfstream()
{
    try {
        commit();
    } catch (...) {
    }
    if (handle_ >= 0) Os::close_file(handle_, &identity_);
}

// The echo comes after the file is made, so that it names the file there
// is, even when the first name was taken.
void LogOfstream::open()
{
    if (!to_screen_) {
        if (namer_)
            create_new();
        else
            open_append();
    }
    JOTWELL_ECHO(1549, "LogOfstream::open '" << name_ << "'");
}

void LogOfstream::create_new()
{
    Os::FileError error = Os::FileError::none;
    bool renaming = false;
    for (unsigned tries = 1;; ++tries) {
        handle_ = Os::create_new_file(name_, identity_, error);
        if (handle_ >= 0 || error != Os::FileError::exists || tries == max_name_tries) break;
        name_ = namer_->next_name();
        renaming = true;
    }
    opened_ = created_ = handle_ >= 0;
    if (opened_) size_limit_ = Os::file_size_limit();
    if (renaming) renamed();
}

void LogOfstream::open_append()
{
    Os::FileError error = Os::FileError::none;
    handle_ = Os::open_append_file(name_, identity_, error);
    opened_ = handle_ >= 0;
    if (opened_) size_limit_ = Os::file_size_limit();
}

void LogOfstream::open_again()
{
    Os::FileError error = Os::FileError::none;
    handle_ = Os::reopen_file(name_, identity_, error);
    opened_ = handle_ >= 0;
    if (opened_) size_limit_ = Os::file_size_limit();
    lost_.store(error == Os::FileError::gone, std::memory_order_release);
}

void LogOfstream::re_open()
{
    JOTWELL_ECHO(1583, "LogOfstream::re_open '" << name_ << "'");
    if (to_screen_ || opened_ || file_lost()) return;
    if (!namer_)
        open_append();
    else if (!created_)
        create_new();
    else
        open_again();
}

bool LogOfstream::check_named()
{
    if (!opened_ || !namer_ || file_lost()) return false;
    // What is staged goes out first, so that the look speaks for it too.
    settle_queue();
    const bool named = Os::file_is_named(name_, identity_);
    // The program may have closed the descriptor, and a file of its own
    // may have it now: nothing more goes through it.
    if (!named || !Os::file_is_handle(handle_, identity_)) lost_.store(true, std::memory_order_release);
    return !named;
}

void LogOfstream::close()
{
    JOTWELL_ECHO(1571, "LogOfstream::close '" << name_ << "'");
    if (to_screen_ || !opened_) return;
    settle_queue();
    Os::close_file(handle_, &identity_);
    handle_ = -1;
    opened_ = false;
}

void LogOfstream::settle_queue()
{
    if (queue_) queue_->settle_all();
}

bool LogOfstream::write_out(const char* data, std::size_t size)
{
    if (!opened_ || file_lost()) return false;
    Os::WriteFailure refusal;
    bool written = Os::write_file(handle_, data, size, size_limit_, refusal);
    if (written) return true;
    // The limit is read once per open; a refusal reads it again, in case
    // the program has raised it since.
    if (refusal.error == Os::FileError::too_large) {
        const std::uint64_t limit = Os::file_size_limit();
        if (limit != size_limit_) {
            size_limit_ = limit;
            written = Os::write_file(handle_, data, size, size_limit_, refusal);
        }
    }
    // A descriptor the program closed: the records go on in a new file.
    if (refusal.torn || refusal.error == Os::FileError::gone) lost_.store(true, std::memory_order_release);
    return written;
}

bool LogOfstream::commit()
{
    settle_queue();
    bool written = true;
    if (const std::size_t size = buffer_.size()) {
        if (to_screen_) {
            // The program's std::cout writes where a thread may be
            // cancelled; the statement lock is held. Its reader may have
            // gone: then the write fails, and the process goes on.
            const Kitbase::Native::Os::NoCancel no_cancel;
            const Kitbase::Native::Os::NoBrokenPipe no_broken_pipe;
            try {
                std::cout.write(buffer_.data(), static_cast<std::streamsize>(size));
                std::cout.flush();
            } catch (...) {
                // A program may have asked std::cout to throw; a record never does.
            }
        } else {
            written = write_out(buffer_.data(), size);
        }
    }
    buffer_.clear();
    if (rdstate() != goodbit) clear();
    return written;
}

bool LogOfstream::commit_grouped()
{
    // A quiet queue (the usual case: one thread at a time) is asked first,
    // so that such a record goes out at once after two loads.
    if (!queue_ || queue_->quiet()) return commit();
    const std::size_t size = buffer_.size();
    if (to_screen_ || !opened_ || file_lost() || size == 0 || !takes_staged()) return commit();
    queue_->stage(*this, buffer_.data(), size);
    buffer_.clear();
    if (rdstate() != goodbit) clear();
    return true;
}

} // namespace Jotwell
