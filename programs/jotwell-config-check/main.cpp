// jotwell-config-check: runs a configuration text against a default record,
// the way a trace service would read it, and prints the resulting record.
// Operators use it to check a configuration file before deploying it: by
// default as a dry run, which reports the commands the text would run and
// the files and lines it would write instead of doing so.
#include "jotwell/config/config_file.h"
#include "jotwell/config/config_rehearsal.h"
#include "jotwell/env/service_names.h"

#include <jotwell/jotwell.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

const char* const usage_text =
    "Usage: jotwell-config-check [OPTION]... [FILE]\n"
    "Run a Jotwell configuration text against a default configuration record and\n"
    "print the record it leaves, in the configuration language's own layout\n"
    "(the display mask by its names: all_mask, or rank_mask | steps_mask | ...).\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  --name NAME          the service name the text sees as 'name'\n"
    "                       (default: VX_TRACE_NAME, else the process name)\n"
    "  --log-dir DIR        the text's 'log_dir' (default: VX_TRACE_LOGDIR, else .)\n"
    "  --config-file PATH   the text's 'config_file' (default: FILE, else\n"
    "                       VX_TRACE_CONFIGFILE, else NAME_trace.ini in\n"
    "                       VX_TRACE_CONFIGDIR)\n"
    "  --run                run the text for real, as a trace service does\n"
    "  --help               show this help and exit\n"
    "\n"
    "By default the text runs dry: system runs nothing and output_file and\n"
    "error_file open no file; instead a line on standard output reports each\n"
    "command ('would run: COMMAND'), each file ('would open output_file: PATH')\n"
    "and each line the text would write into one ('would write to PATH: LINE').\n"
    "echo, print and warn to the standard streams write as they always do.\n"
    "With --run the text runs for real: system runs its command and output_file\n"
    "creates its file. Either way FILE is read only as a trace service would\n"
    "read it: a regular file of at most 1 MiB, not a symbolic link, owned by you\n"
    "or by root, writable by no one else (access lists included), in folders no\n"
    "one else can write.\n"
    "\n"
    "Exit status: 0 when the whole text ran; 1 when it is faulty or FILE is not\n"
    "read (an error line is written to the language's error destination or to\n"
    "standard error); 2 on a usage error or a FILE that does not exist.\n";

// Tells what a dry run would have done, on standard output, in the order
// the text does it.
class Report : public Jotwell::ConfigRehearsal {
public:
    void would_run(const std::string& command) override { std::cout << "would run: " << command << '\n'; }
    void would_open(const char* destination, const std::string& path) override
    {
        std::cout << "would open " << destination << ": " << path << '\n';
    }
    void would_write(const std::string& path, const std::string& line) override
    {
        std::cout << "would write to " << path << ": " << line << '\n';
    }
};

int usage_error(const std::string& message)
{
    std::cerr << "jotwell-config-check: " << message << "\n"
              << "Try 'jotwell-config-check --help' for more information.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string name, log_dir, config_file, file;
    bool have_name = false, have_log_dir = false, have_config_file = false, have_file = false, run = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& into, bool& have) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            have = true;
            return true;
        };
        if (arg == "--help") {
            std::cout << usage_text;
            return 0;
        } else if (arg == "--run") {
            run = true;
        } else if (arg == "--name") {
            if (!value(name, have_name)) return usage_error("option '--name' needs a value");
        } else if (arg == "--log-dir") {
            if (!value(log_dir, have_log_dir)) return usage_error("option '--log-dir' needs a value");
        } else if (arg == "--config-file") {
            if (!value(config_file, have_config_file)) return usage_error("option '--config-file' needs a value");
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usage_error("unknown option '" + arg + "'");
        } else if (have_file) {
            return usage_error("only one FILE may be given");
        } else {
            file = arg;
            have_file = true;
        }
    }
    const bool from_stdin = !have_file || file == "-";
    if (!have_config_file && !from_stdin) {
        config_file = file;
        have_config_file = true;
    }

    // What the trace service would use when the program names nothing.
    name = Jotwell::ServiceNames::name(have_name ? name : std::string());
    if (!have_log_dir) log_dir = Jotwell::ServiceNames::env_logdir();
    if (!have_config_file)
        config_file = Jotwell::ServiceNames::config_file(std::string(), name, Jotwell::ServiceNames::env_configdir());

    std::istringstream in_file;
    if (!from_stdin) {
        // Read as a trace service reads its file: whole, and only if it may
        // be run.
        std::string text, folder;
        const Jotwell::ConfigFile::Verdict verdict = Jotwell::ConfigFile::read(file, text, folder);
        if (verdict == Jotwell::ConfigFile::Verdict::missing) {
            std::cerr << "jotwell-config-check: cannot open '" << file << "'\n";
            return 2;
        }
        if (verdict != Jotwell::ConfigFile::Verdict::read) {
            std::cerr << "error: " << Jotwell::ConfigFile::refusal(verdict, file, folder) << std::endl;
            return 1;
        }
        in_file.str(text);
    }
    std::istream& in = from_stdin ? std::cin : in_file;

    Jotwell::Config record;
    Report report;
    if (!(run ? record.parse(in, name, log_dir, config_file)
              : Jotwell::rehearse_config(record, in, name, log_dir, config_file, report)))
        return 1;
    // The mask by its names, which the language reads back to the same value.
    record.print(std::cout, Jotwell::Config::MaskForm::names) << std::endl;
    return 0;
}
