// A service's names from the program, the environment and the defaults.
#include "jotwell/runtime/library_state.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/logos_info.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <string>

using namespace Jotwell;
using test_support::ScopedEnv;

using trace_test::Env;
using trace_test::NameEnv;
using trace_test::process_name;

TEST(LogosInfoTest, NamesComeFromTheProgramThenTheEnvironmentThenTheDefaults)
{
    // Env values are fed to NameEnv; nullptr leaves a variable unset.
    const Env unset{nullptr, nullptr, nullptr, nullptr, nullptr};
    const Env set{"orders", "D:\\logs", "C:\\etc", nullptr, "1"};
    const struct {
        Env env;
        const char* given[4]; // name, logext, logdir, configfile
        const char* expected[4];
    } cases[] = {
        {unset, {"", "", "", ""}, {process_name.c_str(), "log", ".", nullptr}},
        {set, {"", "", "", ""}, {"orders", "xml", "D:\\logs", "C:\\etc\\orders_trace.ini"}},
        {set, {"billing", "log", "E:\\x", "F:\\b.ini"}, {"billing", "log", "E:\\x", "F:\\b.ini"}},
        {set, {"billing", "LOG", "", ""}, {"billing", "xml", "D:\\logs", "C:\\etc\\billing_trace.ini"}},
        {unset, {"", "XML", "", ""}, {process_name.c_str(), "log", ".", nullptr}},
        {{nullptr, nullptr, nullptr, "G:\\given.ini", nullptr},
         {"svc", "", "", ""},
         {"svc", "log", ".", "G:\\given.ini"}},
    };
    for (const auto& c : cases) {
        NameEnv env(c.env);
        LogosInfo info(c.given[0], c.given[1], c.given[2], c.given[3]);
        SCOPED_TRACE(std::string(c.given[0]) + "/" + c.given[1] + "/" + c.given[2] + "/" + c.given[3]);
        EXPECT_EQ(c.expected[0], info.name());
        EXPECT_EQ(c.expected[1], info.logext());
        EXPECT_EQ(c.expected[2], info.logdir());
        const std::string default_file = ".\\" + std::string(c.expected[0]) + "_trace.ini";
        // A null expectation stands for the default file built from the expected name.
        EXPECT_EQ(c.expected[3] ? c.expected[3] : default_file, info.configfile());

        // The one-argument configuration run resolves the same names.
        if (*c.given[0] == '\0' && *c.given[2] == '\0' && *c.given[3] == '\0') {
            Config record;
            std::istringstream text("echo (name + \"|\" + log_dir + \"|\" + config_file);");
            test_support::CaptureStreams capture;
            EXPECT_TRUE(record.parse(text));
            EXPECT_EQ(info.name() + "|" + info.logdir() + "|" + info.configfile() + "\n", capture.out());
        }
    }
}

TEST(LogosInfoTest, EmptyVariablesMeanTheWorkingDirectoryAndNoName)
{
    {
        // Some C runtimes delete a variable set to the empty string, so the probe skips the test
        // where the empty value cannot exist.
        ScopedEnv probe("JOTWELL_TEST_EMPTY", "");
        if (!std::getenv("JOTWELL_TEST_EMPTY"))
            GTEST_SKIP() << "this C runtime cannot hold a variable set to the empty text";
    }
    NameEnv env(Env{"", "", "", "", ""});
    LogosInfo info("", "", "", "");
    EXPECT_EQ(process_name, info.name()) << "an empty name counts as unset";
    // An empty folder variable leaves the folder empty rather than ".", and the configuration file
    // then has no ".\" prefix.
    EXPECT_EQ("", info.logdir());
    EXPECT_EQ(process_name + "_trace.ini", info.configfile()) << "in the working directory, not the root";

    // And the log files go to the working directory.
    test_support::TempDir dir;
    const std::filesystem::path was = std::filesystem::current_path();
    // The working directory is moved to a temporary folder so a service with an empty folder
    // writes its log there.
    std::filesystem::current_path(dir.path());
    {
        Logos service("svc", "log", "", "", false, SimpleTime::Duration::Minute);
        // The previous default is put back before the local service is destroyed at the end of the
        // scope.
        Logos* previous = LibraryState::replace_default_logos(&service);
        Jotwell::Printf{Jotwell::Assert}("in the working directory");
        LibraryState::replace_default_logos(previous);
    }
    std::filesystem::current_path(was);
    // Exactly one log file must appear in the working directory.
    const std::vector<std::filesystem::path> files = test_support::files_ending(dir.path(), "_trace.log");
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::string::npos, test_support::read_text(files[0]).find("|in the working directory"));
}

TEST(LogosInfoTest, SettingANameResolvesItAgainAndKeepsTheName)
{
    NameEnv env(Env{nullptr, "D:\\logs", nullptr, nullptr, nullptr});
    LogosInfo info("svc", "xml", "E:\\x", "F:\\a.ini");
    info.set_logext("log");
    EXPECT_EQ("log", info.logext());
    // "json" is refused and the extension stays "log".
    info.set_logext("json");
    EXPECT_EQ("log", info.logext());
    // An emptied folder falls back to the environment's value.
    info.set_logdir("");
    EXPECT_EQ("D:\\logs", info.logdir());
    info.set_configfile("");
    // No configuration folder is set in the environment, so the file falls back to ".\" + name +
    // "_trace.ini".
    EXPECT_EQ(".\\svc_trace.ini", info.configfile());
    EXPECT_EQ("svc", info.name());
}
