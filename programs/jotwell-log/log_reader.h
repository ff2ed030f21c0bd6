// LogReader: reads whole inputs, of either format, into one sink. The
// format is told by the file's extension (.log, .xml), else by its first
// bytes (an XML document starts with '<').
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "record_sink.h"
#include "text_log_reader.h"
#include "xml_log_reader.h"

#include <string>

namespace JotwellLog {

class LogReader {
public:
    LogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record = TextLogReader::default_max_record);

    // Reads the file at path, or standard input for "-". False when it
    // cannot be opened or read (reported). A followed file (follow not
    // null) is read as its writer adds to it, until its hooks end it.
    bool read(const std::string& path, const FollowHooks* follow = nullptr);

private:
    Diagnostics& diagnostics_;
    TextLogReader text_;
    XmlLogReader xml_;
};

} // namespace JotwellLog
