// libFuzzer target over jotwell-log's text log reader and everything it
// feeds; see log_reader_fuzz.h for what it checks. The same input is also
// written as one record through the library's text log file and read back:
// it must come back as exactly that record, whatever bytes it holds.
#include "log_reader_fuzz.h"

#include "jotwell/logfile/log_file_log.h"
#include "jotwell/runtime/logger_access.h"
#include "kitbase/native/os.h"
#include "text_log_reader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

// The reader with records of at most 4 kB, so that overlong lines and
// records are met by inputs of fuzzing size.
struct SmallTextLogReader : JotwellLog::TextLogReader {
    SmallTextLogReader(JotwellLog::RecordSink& sink, JotwellLog::Diagnostics& diagnostics)
        : TextLogReader(sink, diagnostics, 4096)
    {
    }
};

// A service whose log files go to a folder of the run's own.
struct FuzzService : Jotwell::DeviceInfo {
    FuzzService()
    {
        char pattern[] = "/tmp/text_log_fuzzer.XXXXXX";
        const char* made = mkdtemp(pattern);
        log_reader_fuzz::check(made != nullptr);
        dir = made;
    }
    // Each run's file is removed after its read; the folder goes at exit.
    ~FuzzService() override { rmdir(dir.c_str()); }
    std::string name() const override { return "fuzz"; }
    std::string logext() const override { return "log"; }
    std::string logdir() const override { return dir; }
    std::string configfile() const override { return std::string(); }
    std::string dir;
};

struct OneRecord : JotwellLog::RecordSink {
    void record(const JotwellLog::Record& r) override { records.push_back(r); }
    std::vector<JotwellLog::Record> records;
};

// Up to the first NUL the input is the source file's name, after it the
// message; without one it is all message, and the record has no file.
void round_trip(const std::uint8_t* data, std::size_t size)
{
    static FuzzService service;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    const std::string file = nul ? std::string(text, static_cast<const char*>(nul)) : std::string();
    const std::string message =
        nul ? std::string(static_cast<const char*>(nul) + 1, text + size) : std::string(text, size);

    Jotwell::Config c;
    c.display_mask = Jotwell::src_line_mask | Jotwell::rank_mask;
    const Jotwell::Importance imp = {2, 0, nul ? file.c_str() : nullptr, 7};
    const auto l = Jotwell::LoggerAccess::make(imp, Jotwell::Logger::Plain, c, nullptr);
    std::string path;
    {
        Jotwell::LogFileLog lf(service);
        std::ostream* s = lf.begin_message(*l, 1);
        log_reader_fuzz::check(s != nullptr);
        s->write(message.data(), static_cast<std::streamsize>(message.size()));
        lf.end_message(*l, 1);
        path = Kitbase::Native::Os::host_path(lf.state().name);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());

    OneRecord sink;
    std::ostringstream errors;
    JotwellLog::Diagnostics diagnostics(errors);
    JotwellLog::TextLogReader reader(sink, diagnostics);
    JotwellLog::InputStream input("written.log", written);
    JotwellLog::InputInfo info;
    info.name = input.name();
    info.series = info.name;
    reader.read(input, info);
    log_reader_fuzz::check(errors.str().empty());
    log_reader_fuzz::check(sink.records.size() == 1);
    const JotwellLog::Record& r = sink.records[0];
    log_reader_fuzz::check(r.message == message);
    log_reader_fuzz::check(r.has_source == (nul != nullptr));
    if (nul) log_reader_fuzz::check(r.file == file.substr(0, Jotwell::LogFileLog::max_source_file));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    log_reader_fuzz::run<SmallTextLogReader>(data, size, "fuzz.log");
    round_trip(data, size);
    return 0;
}
