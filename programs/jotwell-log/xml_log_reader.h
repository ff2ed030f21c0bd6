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

class XmlLogReader {
public:
    XmlLogReader(RecordSink& sink, Diagnostics& diagnostics) : sink_(sink), diagnostics_(diagnostics) {}

    InputSummary read(InputStream& in, InputInfo info);

private:
    RecordSink& sink_;
    Diagnostics& diagnostics_;
    Record record_;
};

} // namespace JotwellLog
