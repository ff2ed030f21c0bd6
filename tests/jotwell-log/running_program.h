// jotwell-log run as a child process, for the tests that watch it read
// live or hostile inputs: its standard input, output and error on pipes,
// its output read until a condition holds or a generous deadline passes.
// POSIX only (fork, pipes, signals).
#pragma once

#if !defined(_WIN32)

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace reader_test {

inline const auto deadline_after = std::chrono::seconds(60);

// jotwell-log running with its standard input, output and error on pipes.
class Running {
public:
    explicit Running(std::vector<std::string> args)
    {
        args.insert(args.begin(), JOTWELL_LOG_PROGRAM);
        int in[2], to[2], from_err[2];
        if (::pipe(in) != 0 || ::pipe(to) != 0 || ::pipe(from_err) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(to[1], 1);
            ::dup2(from_err[1], 2);
            for (int fd : {in[0], in[1], to[0], to[1], from_err[0], from_err[1]}) ::close(fd);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(to[1]);
        ::close(from_err[1]);
        in_ = in[1];
        out_ = to[0];
        err_ = from_err[0];
    }
    ~Running()
    {
        if (child_ > 0 && !exited_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0) ::close(fd);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return child_ > 0; }

    void write_input(const std::string& text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(in_, text.data() + at, text.size() - at);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    void close_input()
    {
        ::close(in_);
        in_ = -1;
    }

    // Reads the output until done holds for it, or the deadline passes;
    // whether it held.
    bool wait_for(const std::function<bool(const std::string&)>& done)
    {
        return wait_until([&] { return done(out); });
    }
    // The same for the error output.
    bool wait_for_err(const std::function<bool(const std::string&)>& done)
    {
        return wait_until([&] { return done(err); });
    }

    // Sends signal (none: waits for the program to end by itself) and
    // reads the rest of the output; the exit status, -1 when it did not
    // exit normally.
    int end(int signal = 0)
    {
        if (signal) ::kill(child_, signal);
        while (read_some(-1)) {
        }
        int status = 0;
        ::waitpid(child_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    bool wait_until(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + deadline_after;
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return done();
        }
        return true;
    }

    // One wait for either pipe; false once both are closed or nothing came
    // within wait_ms.
    bool read_some(int wait_ms)
    {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) return false;
        const int n = ::poll(p, 2, wait_ms);
        if (n < 0) return errno == EINTR;
        if (n == 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            int& fd = i == 0 ? out_ : err_;
            char block[4096];
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got > 0)
                (i == 0 ? out : err).append(block, static_cast<std::size_t>(got));
            else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t child_ = -1;
    bool exited_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
};

// The messages of JSON Lines output, in its order.
inline std::vector<std::string> messages_of(const std::string& jsonl)
{
    std::vector<std::string> out;
    std::istringstream in(jsonl);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).value("message", ""));
    return out;
}

// The services of JSON Lines output, in its order.
inline std::vector<std::string> services_of(const std::string& jsonl)
{
    std::vector<std::string> out;
    std::istringstream in(jsonl);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).value("service", ""));
    return out;
}

inline std::vector<std::string> numbered(unsigned from, unsigned to)
{
    std::vector<std::string> out;
    for (unsigned n = from; n <= to; ++n) out.push_back("record " + std::to_string(n));
    return out;
}

// Whether the JSON Lines hold the messages from..to, each once, in order,
// and nothing after them.
inline std::function<bool(const std::string&)> shows_up_to(unsigned to)
{
    return [to](const std::string& out) {
        if (out.empty() || out.back() != '\n') return false;
        return messages_of(out) == numbered(1, to);
    };
}

} // namespace reader_test

#endif
