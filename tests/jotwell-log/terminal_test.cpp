// A log is input from whoever could make the traced program say
// something. On a terminal the program shows the records' control
// characters escaped, in its records and in its diagnostics, so that a
// message cannot retitle the window, clear the screen or draw lines of its
// own; to a pipe it keeps the bytes unless asked to escape them.
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

// What the program writes to a pseudo-terminal (its standard output and
// error both), until it exits.
std::string on_terminal(const std::vector<std::string>& args)
{
    std::vector<std::string> all{JOTWELL_LOG_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return "forkpty failed";
    std::string got;
    char block[4096];
    for (;;) {
        const ssize_t n = read(master, block, sizeof block);
        if (n > 0)
            got.append(block, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program has exited and the slave is closed
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    return got;
}

// What the program writes to a pipe.
std::string through_pipe(const std::string& args)
{
    std::FILE* p = popen((std::string(JOTWELL_LOG_PROGRAM) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return "popen failed";
    std::string got;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) got.append(block, n);
    pclose(p);
    return got;
}

#endif

} // namespace

TEST(TerminalTest, ControlCharactersReachATerminalEscapedAndAPipeAsTheyAre)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a pseudo-terminal";
#else
    const std::string message = "title \x1b]0;PWNED\x07 clear \x1b[2J c1 \xc2\x9b lone \x9b euro \xe2\x82\xac";
    const std::string escaped = "title \\x1b]0;PWNED\\x07 clear \\x1b[2J c1 \\xc2\\x9b lone \\x9b euro \xe2\x82\xac";
    reader_test::TempDir dir;
    // A good record, and one whose process id column holds an escape
    // sequence, which the diagnostics quote.
    reader_test::write_file(dir / "a.log", "2009/06/15 14:03:27.481|==| | | 4242|3368| |||||||||||||||" + message +
                                               "\n"
                                               "2009/06/15 14:03:27.482|==| | |\x1b[2J|3368| |||||||||||||||x\n");
    const std::string path = (dir / "a.log").string();

    const struct {
        const char* what;
        bool terminal;
        std::vector<std::string> args;
        bool raw;
    } cases[] = {
        {"terminal", true, {path}, false},
        {"terminal, --no-escape", true, {"--no-escape", path}, true},
        {"pipe", false, {path}, true},
        {"pipe, --escape", false, {"--escape", path}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string args;
        for (const std::string& a : k.args) args += "'" + a + "' ";
        const std::string got = k.terminal ? on_terminal(k.args) : through_pipe(args);
        EXPECT_NE(std::string::npos, got.find(k.raw ? message : escaped)) << got;
        if (!k.raw) {
            EXPECT_EQ(std::string::npos, got.find_first_of("\x1b\x07\x9b")) << got;
        }
        if (k.terminal) {
            // The diagnostics went to the terminal as well, escaped whatever
            // the option.
            EXPECT_NE(std::string::npos, got.find("process id '\\x1b[2J' is not a number")) << got;
        }
    }
#endif
}

TEST(TerminalTest, SeverityColoursOnATerminalUnlessNoColorOrAskedOtherwise)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a pseudo-terminal";
#else
    reader_test::TempDir dir;
    reader_test::write_file(dir / "e.log", "2009/06/15 14:03:27.481|>>|E| | 4242|3368| |||||||||||||||ledger down\n");
    const std::string path = (dir / "e.log").string();
    const struct {
        const char* what;
        bool terminal;
        const char* no_color; // null: not set
        std::vector<std::string> args;
        bool colored;
        const char* term = "xterm";
    } cases[] = {
        {"terminal", true, nullptr, {path}, true},
        {"terminal, NO_COLOR", true, "1", {path}, false},
        {"terminal, NO_COLOR empty", true, "", {path}, true},
        {"terminal, --color=never", true, nullptr, {"--color=never", path}, false},
        {"pipe", false, nullptr, {path}, false},
        {"pipe, --color=always", false, "1", {"--color=always", path}, true},
        // A dumb terminal shows escape sequences as text.
        {"dumb terminal", true, nullptr, {path}, false, "dumb"},
        {"dumb terminal, --color=always", true, nullptr, {"--color=always", path}, true, "dumb"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const test_support::ScopedEnv no_color("NO_COLOR", k.no_color);
        const test_support::ScopedEnv term("TERM", k.term);
        std::string args;
        for (const std::string& a : k.args) args += "'" + a + "' ";
        const std::string got = k.terminal ? on_terminal(k.args) : through_pipe(args);
        EXPECT_NE(std::string::npos, got.find("ledger down")) << got;
        EXPECT_EQ(k.colored, got.find("\x1b[31m") != std::string::npos) << got;
    }
#endif
}
