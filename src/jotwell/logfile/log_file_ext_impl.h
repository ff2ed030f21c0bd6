// The definitions of LogFileExt<T>, included by the unit that instantiates
// it for T.
#pragma once

#include "jotwell/logfile/log_file_ext.h"

#include "jotwell/env/echo.h"
#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/off_gate_keeper.h"

#include "kitbase/native/os.h"
#include "simpletime/steady_clock.h"

#include <jotwell/kitbase/portable.h>

namespace Jotwell {

template <class T>
LogFileExt<T>::LogFileExt(DeviceInfo& info)
    : stream_(nullptr), size_(0), has_previous_(false), namer_(&info), checked_second_(0), unchecked_(0),
      ended_unlooked_(0), lost_at_look_(0)
{
}

template <class T>
LogFileExt<T>::~LogFileExt()
{
    delete stream_;
}

template <class T>
LogFileState LogFileExt<T>::state() const
{
    LogFileState s;
    s.has_output = stream_ != nullptr;
    s.name = stream_ ? stream_->name() : std::string();
    s.open = stream_ && (stream_->opened() || stream_->to_screen());
    s.to_screen = stream_ && stream_->to_screen();
    s.records = size_;
    s.has_previous = has_previous_;
    s.previous_name = previous_name_;
    return s;
}

// The note of lost records is evaluated only when the echo line is
// written, so it goes to the first line that is.
template <class T>
void LogFileExt<T>::leave_inherited_output()
{
    if (!stream_) return;
    T* shared = stream_;
    stream_ = nullptr;
    size_ = 0;
    has_previous_ = false;
    previous_name_.clear();
    shared->buffer().clear();
    shared->close();
    keep_unended(shared);
}

template <class T>
void LogFileExt<T>::do_header_file()
{
    if (stream_) {
        // Between records the file usually stays open: nothing to open
        // again, and with echo off no line to write.
        if (EnvFlags::echo() || !stream_->open_as_is()) {
            stream_->re_open();
            JOTWELL_ECHO(1461, "LogFile::do_header_file (): re-opened '" << stream_->name() << "'" << lost_note());
        }
        check_named();
        if (!stream_->file_lost()) return;
        // The file is gone from its name, or was swapped, or ends in a
        // fragment: the records go on in a new file, as after a rotation.
        // The lost stream writes nothing more, not even its end.
        T* gone = stream_;
        stream_ = nullptr;
        delete gone;
    }
    stream_ = EnvFlags::to_screen() ? new T : new T(namer_);
    stream_->set_commit_queue(commit_queue());
    size_ = 0;
    take_record_time();
    start_looks();
    JOTWELL_ECHO(1458, "LogFile::do_header_file (): opened '" << stream_->name() << "'" << lost_note());
}

template <class T>
void LogFileExt<T>::start_looks()
{
    checked_second_ = record_second();
    unchecked_ = 0;
    ended_unlooked_ = 0;
    lost_at_look_ = lost_records();
}

template <class T>
void LogFileExt<T>::look_at_name()
{
    // A record's second that moved is where a wall clock set back shows
    // first, while the statements' off gate cannot see it.
    OffGateKeeper::notice_wall_clock();
    // The stream's look settles its queue first: every record ended since
    // the last look is then written or counted lost.
    if (!stream_->to_screen() && !stream_->file_lost() && stream_->check_named()) {
        const std::uint64_t lost_meanwhile = lost_records() - lost_at_look_;
        if (ended_unlooked_ > lost_meanwhile) count_lost(ended_unlooked_ - lost_meanwhile);
    }
    start_looks();
}

template <class T>
void LogFileExt<T>::do_footer_file()
{
    if (!stream_) {
        count_lost();
        return;
    }
    const Config& c = logger->config();
    ++size_;
    ++ended_unlooked_;
    const bool full = !(size_ < c.size);
    // A new file named within the millisecond the current one was named in
    // would have to run ahead of the clock to sort after it, so the
    // rotation waits for a millisecond to pass, on the steady clock: a wall
    // clock set back holds up neither the rotation nor the names' order.
    const bool rotate = full && (stream_->to_screen() || namer_.may_name_again());
    // The output's end (the XML document's) goes out with its last record.
    if (rotate) stream_->end_output();
    // A record the file closes or rotates after must be known written;
    // any other may go out with other threads' records.
    const bool written = rotate || !c.active ? stream_->commit() : stream_->commit_grouped();
    if (!written) count_lost();
    if (!c.active) {
        stream_->close();
        JOTWELL_ECHO(1479, "LogFile::do_footer_file (): close because config is not active");
    }
    if (!full) return;
    JOTWELL_ECHO(1487, "LogFile::possibly_reset (): one trace message too many,"
                           << " size=" << size_ << ", max_size=" << c.size);
    // When the end was lost with the record, the output is kept and takes
    // the next record, whose write brings the end along.
    if (rotate && !written && !stream_->file_lost()) return;
    if (rotate) {
        possibly_reset(c);
        T* done = stream_;
        stream_ = nullptr;
        delete done;
    } else {
        JOTWELL_ECHO(1493, "LogFile::possibly_reset (): keep long '" << stream_->name() << "'");
    }
}

template <class T>
void LogFileExt<T>::possibly_reset(const Config& c)
{
    if (has_previous_ && !c.keep) {
        JOTWELL_ECHO(1517, "LogFile::possibly_reset (): unlinking '" << previous_name_ << "'");
        Kitbase::Portable::unlink(previous_name_);
    }
    if (stream_->to_screen()) {
        has_previous_ = false;
        previous_name_.clear();
    } else {
        has_previous_ = true;
        previous_name_ = stream_->name();
    }
}

} // namespace Jotwell
