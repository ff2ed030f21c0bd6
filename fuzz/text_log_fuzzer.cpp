// libFuzzer target over jotwell-log's text log reader and everything it
// feeds; see log_reader_fuzz.h for what it checks.
#include "log_reader_fuzz.h"

#include "text_log_reader.h"

namespace {

// The reader with records of at most 4 kB, so that overlong lines and
// records are met by inputs of fuzzing size.
struct SmallTextLogReader : JotwellLog::TextLogReader {
    SmallTextLogReader(JotwellLog::RecordSink& sink, JotwellLog::Diagnostics& diagnostics)
        : TextLogReader(sink, diagnostics, 4096)
    {
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    log_reader_fuzz::run<SmallTextLogReader>(data, size, "fuzz.log");
    return 0;
}
