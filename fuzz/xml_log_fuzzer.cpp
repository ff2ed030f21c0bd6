// libFuzzer target over jotwell-log's XML log reader (libxml2 underneath)
// and everything it feeds; see log_reader_fuzz.h for what it checks.
#include "log_reader_fuzz.h"

#include "xml_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    log_reader_fuzz::run<JotwellLog::XmlLogReader>(data, size, "fuzz.xml");
    return 0;
}
