// Holds documents to a real XML parser: xmllint, from Debian's
// libxml2-utils. Only the host build can run it; a Windows build, run
// under Wine or not, cannot.
#pragma once

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace xml_test {

// Empty when xmllint can be run here; otherwise the reason it cannot.
inline std::string xmllint_missing_reason()
{
#if defined(_WIN32)
    return "xmllint cannot run here: it is a tool of the build host, out of a Windows program's reach";
#else
    if (!std::filesystem::exists("/usr/bin/xmllint"))
        return "xmllint cannot run here: /usr/bin/xmllint not found (libxml2-utils; tools/install-deps.sh installs "
               "it)";
    return "";
#endif
}

struct LintResult {
    int status;
    std::string out;
    std::string err;
};

// Runs /usr/bin/xmllint with args on doc, written into a temporary file.
inline LintResult run_xmllint(const std::string& args, const std::string& doc)
{
    test_support::TempDir dir;
    const std::filesystem::path in = dir / "doc.xml";
    test_support::write_file(in, doc);
    const std::string command = "/usr/bin/xmllint " + args + " '" + in.string() + "' >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    return {status, test_support::read_file(dir / "out"), test_support::read_file(dir / "err")};
}

// The string value of the XPath expression in doc, without the line end
// xmllint adds.
inline std::string xpath_string(const std::string& doc, const std::string& expression)
{
    const LintResult r = run_xmllint("--xpath \"string(" + expression + ")\"", doc);
    EXPECT_EQ(0, r.status) << r.err;
    std::string value = r.out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// Whether xmllint accepts doc as a well-formed document. Fails where
// xmllint cannot run: a test that may run there calls expect_well_formed.
inline ::testing::AssertionResult well_formed(const std::string& doc)
{
    const std::string missing = xmllint_missing_reason();
    if (!missing.empty()) return ::testing::AssertionFailure() << "well-formedness unknown: " << missing;
    const LintResult r = run_xmllint("--noout", doc);
    if (r.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint rejects the document:\n" << r.err << "document:\n" << doc;
}

// Expects doc to be well-formed; where xmllint cannot run, marks the test
// skipped with the reason instead (its other checks still count, and a
// failure among them still fails it).
inline void expect_well_formed(const std::string& doc, const std::string& what = "")
{
    const std::string missing = xmllint_missing_reason();
    if (!missing.empty()) GTEST_SKIP() << "well-formedness not checked: " << missing;
    EXPECT_TRUE(well_formed(doc)) << what;
}

} // namespace xml_test
