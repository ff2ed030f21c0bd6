// XmlLogReader: reads an XML log (one Jotwell document, one Msg per
// record) with libxml2's streaming reader, so memory stays that of one
// record whatever the size of the document.
//
// A document that stops in the middle (no closing tags: the writing
// process was killed) is read up to its last whole Msg and reported cut.
// Any other XML error stops the reading of that input with an error that
// names its line; the records before it have been handed on.
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "record.h"
#include "record_sink.h"

namespace JotwellLog {

struct XmlReading;

class XmlLogReader {
public:
    XmlLogReader(RecordSink& sink, Diagnostics& diagnostics);
    ~XmlLogReader();
    XmlLogReader(const XmlLogReader&) = delete;
    XmlLogReader& operator=(const XmlLogReader&) = delete;

    InputSummary read(InputStream& in, InputInfo info);

    // The same one record at a time, for a caller that interleaves
    // inputs: start() prepares; next() gives the next whole record (valid
    // until the next call) or null at the end. The sink's begin_input is
    // called when the document's root is read (it names the process) or at
    // the end, and its end_input at the end; its record() is not used. in
    // must outlive the reading.
    void start(InputStream& in, const InputInfo& info);
    const Record* next();
    const InputSummary& summary() const { return summary_; }

private:
    void finish_reading();

    RecordSink& sink_;
    Diagnostics& diagnostics_;
    Record record_;
    InputInfo info_;
    InputSummary summary_;
    XmlReading* reading_ = nullptr; // the parser's state while an input is read
};

} // namespace JotwellLog
