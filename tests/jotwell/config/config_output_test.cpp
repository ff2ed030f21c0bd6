// Output files, the about banner and towers, large and deeply nested texts,
// the one-argument parse, and a rehearsal that does none of it.
#include "config_test_support.h"
#include "jotwell/config/config_rehearsal.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using config_test::run_text;
using test_support::lines_of;

namespace {

// A file the language wrote, read as text: its output files are text files,
// whose line ends are the host's ("\r\n" on Windows).
std::string read_text(const std::filesystem::path& p)
{
    // A default ifstream opens in text mode, so on Windows "\r\n" is read back as "\n" and the
    // expected strings can use "\n" on every host.
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A text literal holding a path in the language's (backslash) form.
std::string quoted(const std::filesystem::path& p) { return "\"" + test_support::library_path(p) + "\""; }

// Once output_file is set back to stdout, echo returns to the standard stream. The file keeps only
// what was written before that.
TEST(ConfigOutput, OutputFileSwitchesTheDestination)
{
    test_support::TempDir dir;
    const auto out = dir / "out.txt";
    Config c;
    const auto r = run_text(c, "output_file = " + quoted(out) + ";\necho(\"a\");\noutput_file = stdout;\necho(\"b\");");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(read_text(out), "a\n");
    EXPECT_EQ(r.out, "b\n");
}

// Assigning the same path again reopens it from empty, so "first" is lost and only "second" stays.
// A new path moves output there, and echo writes the path into it in the language's backslash
// form, leaving standard output empty.
TEST(ConfigOutput, ReassigningReopensAndAnotherNameKeepsTheFirst)
{
    test_support::TempDir dir;
    const auto one = dir / "one.txt";
    const auto two = dir / "two.txt";
    Config c;
    auto r = run_text(c, "output_file = " + quoted(one) + "; echo(\"first\"); output_file = " + quoted(one) +
                             "; echo(\"second\"); output_file = " + quoted(two) + "; echo(output_file);");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(read_text(one), "second\n");
    EXPECT_EQ(read_text(two), test_support::library_path(two) + "\n");
    EXPECT_EQ(r.out, "");
}

// The warning and the closing error both go to the error file. die makes the run fail, so the
// record keeps size at its default of 10000 instead of 20.
TEST(ConfigOutput, BothNamesOnOneFileAndAnErrorThatStaysWritten)
{
    test_support::TempDir dir;
    const auto log = dir / "log.txt";
    Config c;
    const auto r = run_text(c, "error_file = " + quoted(log) + "; warn(\"w\"); size = 20; die(\"end\");");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(c.size, 10000u);
    // The reported column is the length of the text through die's closing parenthesis plus one: 13
    // for the label, the path with its two quotes, the rest of the statement, then 1.
    EXPECT_EQ(read_text(log),
              "warning: w\nerror: end: at line 1." +
                  std::to_string(std::string("error_file = ").size() + test_support::library_path(log).size() + 2 +
                                 std::string("; warn(\"w\"); size = 20; die(\"end\")").size() + 1) +
                  "\n");
    // Once error_file names a file, nothing reaches the standard error stream.
    EXPECT_EQ(r.err, "");
}

// The parent directory does not exist, so the open fails. Output stays on standard output, and
// output_file then reads "-".
TEST(ConfigOutput, AFileThatCannotBeOpenedIsNoError)
{
    test_support::TempDir dir;
    Config c;
    const auto r =
        run_text(c, "output_file = " + quoted(dir / "missing" / "x.txt") + "; echo(output_file); echo(\"a\");");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "-\na\n");
}

TEST(ConfigOutput, AFileThatCouldBeAnotherUsersIsRefusedAndEndsTheRun)
{
    test_support::TempDir dir;
    const auto own = dir / "own.txt";
    const auto target = dir / "out.txt";
    // Each shape is a kind of path that the language must refuse to write to.
    enum Shape { link_to_own, dangling_link, fifo, directory, device, second_name, another_users };
    const struct {
        const char* what;
        Shape shape;
        const char* word; // output_file or error_file
        const char* why;
    } cases[] = {
        {"a link to a file of the process's", link_to_own, "output_file", "is a symbolic link"},
        {"a link to a file of the process's, as error_file", link_to_own, "error_file", "is a symbolic link"},
        {"a link that leads nowhere yet", dangling_link, "output_file", "is a symbolic link"},
        {"a FIFO nobody reads", fifo, "output_file", "is not a regular file"},
        {"a directory", directory, "output_file", "is not a regular file"},
        {"a device", device, "output_file", "is not a regular file"},
        {"a file with a second name", second_name, "output_file", "has other names (hard links)"},
        {"another user's file", another_users, "error_file", "is owned by another user"},
    };
    // Each case starts from the same state: no target, and a fresh own holding "kept", so any
    // write through the path would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(target);
        std::filesystem::remove_all(own);
        test_support::write_file(own, "kept\n");
        std::filesystem::path named = target;
        switch (c.shape) {
        case link_to_own:
        case dangling_link:
#if defined(_WIN32)
            continue; // symbolic links need a privilege Windows seldom grants
#else
            // Removing own first leaves the new link pointing at nothing.
            if (c.shape == dangling_link) std::filesystem::remove(own);
            std::filesystem::create_symlink(own, target);
            break;
#endif
        case fifo:
#if defined(_WIN32)
            continue;
#else
            // Mode 0600 gives the owner read and write only. mkfifo must succeed for the case to
            // mean anything.
            ASSERT_EQ(0, ::mkfifo(target.c_str(), 0600));
            break;
#endif
        case directory: std::filesystem::create_directory(target); break;
        case device:
#if defined(_WIN32)
            continue;
#else
            // The device case names /dev/null itself instead of the temporary target.
            named = "/dev/null";
            break;
#endif
        // Gives own a second name, so one file now has two links.
        case second_name: std::filesystem::create_hard_link(own, target); break;
        case another_users:
#if defined(_WIN32)
            continue;
#else
            // Handing a file to another owner needs root. Without root the case is reported as
            // skipped and left out.
            if (::geteuid() != 0) {
                std::cout << "[  SKIPPED ] " << c.what << ": giving a file to another user needs root\n";
                continue;
            }
            test_support::write_file(target, "kept\n");
            // Gives the file, already holding "kept", to uid and gid 65534 rather than the root
            // process's own uid.
            ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
            break;
#endif
        }
        // The expected error column is this statement's length plus one, so it depends only on the
        // statement that named the file.
        const std::string statement = std::string(c.word) + " = " + quoted(named) + ";";
        Config config;
        const auto r = run_text(config, statement + " echo(\"after\"); size = 20;");
        // A run error: the record is kept and the run ends where it was.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(10000u, config.size);
        // The message names the path in the host's form, while the text used the language's
        // backslash form.
        EXPECT_EQ("error: " + std::string(c.word) + " '" + named.string() + "' " + c.why + ", not written: at line 1." +
                      std::to_string(statement.size() + 1) + "\n",
                  r.err);
        // The echo after the refused assignment never runs, so nothing reaches standard output.
        EXPECT_EQ("", r.out);
        // Nothing was emptied or written through.
        if (c.shape == dangling_link) {
            // Nothing may be created at the far end of a dangling link.
            EXPECT_FALSE(std::filesystem::exists(own));
        } else {
            // For another user's file the target itself must be untouched. For the other shapes,
            // own must still read "kept".
            EXPECT_EQ("kept\n", test_support::read_file(c.shape == another_users ? target : own));
        }
    }
}

// The first run sends output to a file and errors to stdout. The second run on the same record
// must start again on the standard streams, so its echo and warning land in out and err.
TEST(ConfigOutput, EachRunStartsOnTheStandardStreams)
{
    test_support::TempDir dir;
    Config c;
    EXPECT_TRUE(run_text(c, "output_file = " + quoted(dir / "x.txt") + "; error_file = stdout;").ok);
    const auto r = run_text(c, "echo(output_file + error_file); warn(\"w\");");
    EXPECT_EQ(r.out, "---\n");
    EXPECT_EQ(r.err, "warning: w\n");
}

// The banner is one title line followed by 16 pictures of four disks on three pegs. Each picture
// is four rows, a base and a blank line, so there are 1 + 16 × 6 = 97 lines, and the last picture
// starts at 1 + 6 × 15 = 91. Each row is three 7-wide pegs with two single-space gaps, 23
// characters.
TEST(ConfigOutput, Hanoi)
{
    Config c;
    const auto r = run_text(c, "about = \"hanoi\";");
    ASSERT_TRUE(r.ok);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 97u);
    EXPECT_EQ(lines[0], "Jotwell tracing library, configuration language");
    const std::vector<std::string> first = {"   X       |       |   ", "  XXX      |       |   ",
                                            " XXXXX     |       |   ", "XXXXXXX    |       |   ",
                                            "------- ------- -------", ""};
    const std::vector<std::string> second = {"   |       |       |   ", "  XXX      |       |   ",
                                             " XXXXX     |       |   ", "XXXXXXX    X       |   ",
                                             "------- ------- -------", ""};
    const std::vector<std::string> last = {"   |       |       X   ", "   |       |      XXX  ",
                                           "   |       |     XXXXX ", "   |       |    XXXXXXX",
                                           "------- ------- -------", ""};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[1 + i], first[i]);
        EXPECT_EQ(lines[7 + i], second[i]);
        EXPECT_EQ(lines[91 + i], last[i]);
    }
    for (int d = 0; d < 16; ++d) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[1 + 6 * d + k].size(), 23u);
        EXPECT_EQ(lines[1 + 6 * d + 5], "");
    }
}

TEST(ConfigOutput, LargeAndDeepTexts)
{
    Config c;
    // A 1 MB string literal and a 1 MB comment need a growing buffer.
    const std::string big(1 << 20, 'x');
    // consultant keeps 63 of the million characters, so the field is 64 bytes with its NUL. The
    // comment is skipped, and size is still assigned on the next line.
    auto r = run_text(c, "consultant = \"" + big + "\"; # " + big + "\nsize = 20;");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(std::string(c.consultant), std::string(63, 'x'));
    EXPECT_EQ(c.size, 20u);

    // Deep nesting within the parser's limit works; beyond it the parser
    // gives up and the record stays.
    Config d;
    r = run_text(d, "size = " + std::string(4000, '(') + "30" + std::string(4000, ')') + ";");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(d.size, 30u);

    Config e;
    // Here the parser gives up at column 10004, still inside the parentheses, and e keeps its
    // default size.
    r = run_text(e, "size = " + std::string(10000, '(') + "30" + std::string(10000, ')') + ";");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "error: wrong syntax: at line 1.10004\n");
    EXPECT_EQ(e.size, 10000u);

    // An error thrown while the parser's stacks have grown loses nothing.
    r = run_text(e, "size = " + std::string(300, '(') + "1 / 0" + std::string(300, ')') + ";");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "error: division by zero: at line 1.313\n");

    // An unterminated literal at the end of a large text.
    r = run_text(e, "size = 20;\n\"" + big);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "error: unexpected token '\"': at line 2.2\n");
}

// The one-argument parse takes the service name, log directory and config file from the
// environment. With no config file set, the file is built from the config directory and the name,
// as C\billing_trace.ini. With the name and log directory unset, the process name and "." are
// used, and an explicit config file is taken as given.
TEST(ConfigOutput, OneArgumentParseUsesTheServiceNames)
{
    test_support::set_env("VX_TRACE_NAME", "billing");
    test_support::set_env("VX_TRACE_LOGDIR", "L");
    test_support::unset_env("VX_TRACE_CONFIGFILE");
    test_support::set_env("VX_TRACE_CONFIGDIR", "C");
    Config c;
    std::istringstream in("echo(name + \"|\" + log_dir + \"|\" + config_file);");
    // Both parses write into one capture, so the two echoed lines are checked together at the end.
    config_test::CaptureStreams capture;
    EXPECT_TRUE(c.parse(in));
    test_support::set_env("VX_TRACE_CONFIGFILE", "F.ini");
    test_support::unset_env("VX_TRACE_NAME");
    test_support::unset_env("VX_TRACE_LOGDIR");
    std::istringstream again("echo(name + \"|\" + log_dir + \"|\" + config_file);");
    EXPECT_TRUE(c.parse(again));
    test_support::unset_env("VX_TRACE_CONFIGFILE");
    test_support::unset_env("VX_TRACE_CONFIGDIR");
    EXPECT_EQ(capture.out(), "billing|L|C\\billing_trace.ini\n" + Kitbase::Portable::Process().name() + "|.|F.ini\n");
}

} // namespace

// Keeps what a rehearsal is told, one line per event.
struct HeardRehearsal : ConfigRehearsal {
    void would_run(const std::string& command) override { heard.push_back("run " + command); }
    void would_open(const char* destination, const std::string& path) override
    {
        heard.push_back(std::string("open ") + destination + " " + path);
    }
    void would_write(const std::string& path, const std::string& line) override
    {
        heard.push_back("write " + path + ": " + line);
    }
    // Events in the order the rehearsal reported them.
    std::vector<std::string> heard;
};

// The rehearsal must report the command, each file open and each line bound for a file. Screen
// output is still written as usual, and no command runs and no file is created.
TEST(ConfigRehearsal, ReportsWhatTheTextWouldDoAndDoesNone)
{
    test_support::TempDir dir;
    const auto made = dir / "made.txt";
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    const std::string out_path = test_support::library_path(out);
    const std::string err_path = test_support::library_path(err);
#if defined(_WIN32)
    const std::string make_file = "type nul > " + made.string();
#else
    const std::string make_file = "touch " + made.string();
#endif
    // The system call under if (false) is never reached, so it must not appear among the events.
    const std::string text = "system(\"" + make_file + "\");\n" +
                             "echo(\"to the screen\");\n"
                             "output_file = " +
                             quoted(out) + ";\necho(\"one\"); print(\"two \"); echo(\"halves\"); echo(output_file);\n" +
                             "error_file = " + quoted(err) + "; warn(\"careful\"); eprint(\"no line end\");\n" +
                             "output_file = stdout; echo(\"back\"); size = 20;\n" + "if (false) system(\"never\");\n";
    Config c;
    HeardRehearsal rehearsal;
    std::istringstream in(text);
    test_support::CaptureStreams capture;
    EXPECT_TRUE(rehearse_config(c, in, "orders", "logs", "orders_trace.ini", rehearsal)) << capture.err();
    // print("two ") and the next echo form one written line. eprint's text counts as a line even
    // without a line end. Screen output never appears here, since it goes to the capture.
    const std::vector<std::string> expected = {
        "run " + make_file,
        "open output_file " + out_path,
        "write " + out_path + ": one",
        "write " + out_path + ": two halves",
        "write " + out_path + ": " + out_path,
        "open error_file " + err_path,
        "write " + err_path + ": warning: careful",
        "write " + err_path + ": no line end",
    };
    EXPECT_EQ(expected, rehearsal.heard);
    EXPECT_EQ("to the screen\nback\n", capture.out());
    EXPECT_EQ(20u, c.size) << "the record takes the text's values";
    // The command's file and both output files must not exist after the rehearsal.
    for (const auto& p : {made, out, err}) EXPECT_FALSE(std::filesystem::exists(p)) << p;

    // The same text run for real does it all.
    Config real;
    std::istringstream again(text);
    test_support::CaptureStreams capture_real;
    // The same text in a real parse runs the command and opens both files, so all three paths now
    // exist.
    EXPECT_TRUE(real.parse(again, "orders", "logs", "orders_trace.ini")) << capture_real.err();
    for (const auto& p : {made, out, err}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}
