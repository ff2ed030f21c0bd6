// The modes of the files and folders the library makes: never writable by
// group or others, whatever the process's umask, so that a program run
// with a umask of 000 (as its caller may leave it) does not hand its log
// to everyone to write.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>
#include <jotwell/kitbase/portable.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

#if !defined(_WIN32)
// Sets the process's umask for a scope.
class Umask {
public:
    // umask returns the previous mask, which the destructor puts back.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    // Copying is deleted so that the old mask is restored exactly once.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};
#endif

class FileModesTest : public ServiceTest {};

} // namespace

TEST_F(FileModesTest, NothingTheLibraryMakesIsWritableByGroupOrOthers)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows files take their access lists from their folder, not from a mode";
#else
    const std::filesystem::path source = dir / "source.txt";
    test_support::write_file(source, "copied\n");
    // The source is set to 0666 explicitly, whatever the umask was when it was written, so the
    // copy case starts from a file everyone may write.
    ASSERT_EQ(0, ::chmod(source.c_str(), 0666));
    const struct {
        const char* what;
        std::function<std::filesystem::path()> make; // gives what it made
        mode_t mode;
    } cases[] = {
        {"a text log file",
         [this] {
             open_service("svc", "log");
             Admin::active(true);
             Jotwell::Printf{Jotwell::Error}("one record");
             // The service is closed before the file's mode is read.
             close_service();
             return logs("log").at(0);
         },
         0644},
        {"an XML log file",
         [this] {
             open_service("svc", "xml");
             Admin::active(true);
             Jotwell::Printf{Jotwell::Error}("one record");
             close_service();
             return logs("xml").at(0);
         },
         0644},
        {"an output file",
         [this] {
             const std::filesystem::path out = dir / "out.txt";
             Config c;
             // Parsing the configuration sets output_file and echoes to it, which creates the
             // file.
             std::istringstream text("output_file = \"" + test_support::library_path(out) + "\"; echo(\"x\");");
             EXPECT_TRUE(c.parse(text, "svc", dir.lib(), "svc_trace.ini"));
             return out;
         },
         0644},
        {"a folder",
         [this] {
             const std::filesystem::path made = dir / "made";
             EXPECT_TRUE(Kitbase::Portable::mkdir(test_support::library_path(made)));
             return made;
         },
         0755},
        {"a copy of a file everyone may write",
         [this, &source] {
             const std::filesystem::path copy = dir / "copy.txt";
             EXPECT_TRUE(
                 Kitbase::Portable::copy_file(test_support::library_path(source), test_support::library_path(copy)));
             return copy;
         },
         0644},
    };
    // The mask is set to 0 only now. The lambdas run inside the loop, so every file and folder is
    // made under a mask that removes no permission bits; 0644 or 0755 can then come only from the
    // library itself.
    const Umask open_to_all(0);
    for (const auto& c : cases) {
        const std::filesystem::path made = c.make();
        struct stat st {};
        ASSERT_EQ(0, ::stat(made.c_str(), &st)) << c.what;
        // Masking with 07777 drops the file-type bits, so the setuid, setgid and sticky bits must
        // also be clear.
        EXPECT_EQ(c.mode, st.st_mode & 07777) << c.what << ": " << made;
    }
#endif
}
