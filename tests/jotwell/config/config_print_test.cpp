// A configuration record's printed form.
#include "config_test_support.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

using namespace Jotwell;

namespace {

using config_test::printed;

// Copies at most one character less than the array holds, so a longer text is cut to fit.
void set_consultant(Config& c, const char* text)
{
    std::strncpy(c.consultant, text, sizeof c.consultant - 1);
    // strncpy leaves the array unterminated when the text fills it, so the last byte is set by
    // hand.
    c.consultant[sizeof c.consultant - 1] = '\0';
}

} // namespace

TEST(Config, Defaults)
{
    // A default-constructed record is the baseline that every printing test compares against.
    const Config c;
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.importance.level, 2);
    EXPECT_EQ(c.importance.severity, 0);
    EXPECT_EQ(c.importance.file, nullptr);
    EXPECT_EQ(c.size, 10000u);
    EXPECT_FALSE(c.keep);
    EXPECT_EQ(c.display_mask, 0u);
    // A raw mask of zero reads as the default mask; the next line shows the same value in decimal,
    // 0x400000 + 0xFD = 4194557.
    EXPECT_EQ(c.effective_display_mask(), 0x004000FDu);
    EXPECT_EQ(c.effective_display_mask(), 4194557u);
    EXPECT_STREQ(c.consultant, "");
    // Only active and importance are printed for a default record; level 2 shows as '=='.
    EXPECT_EQ(printed(c), "active       = false;\nimportance   = '==';");
}

// The effective mask keeps the raw bits that fit in 0x01FFFFFF, and zero stands for the default;
// 0xFE000000 lies wholly above that range, so it yields the default too.
TEST(Config, EffectiveMask)
{
    const struct {
        std::uint32_t raw;
        std::uint32_t effective;
    } cases[] = {
        {0, 0x004000FD},      {0xFFFFFFFF, 0x01FFFFFF}, {0x004000FD, 0x004000FD},
        {rank_mask, 4194559}, {0xFE000000, 0x004000FD}, {all_mask, all_mask},
    };
    for (const auto& c : cases) {
        Config cfg;
        cfg.display_mask = c.raw;
        // The raw value goes into the failure message in hex, so a failing case can be matched to
        // the table.
        EXPECT_EQ(cfg.effective_display_mask(), c.effective) << std::hex << c.raw;
    }
}

// A line is printed only when its field differs from the default; blank lines separate the groups,
// and names in a group are padded so their '=' signs line up.
TEST(Config, PrintsOnlyWhatDiffers)
{
    const struct {
        const char* what;
        void (*edit)(Config&);
        const char* text;
    } cases[] = {
        {"the worked example",
         [](Config& c) {
             c.active = true;
             // Importance L prints as '>='.
             c.importance = L;
             c.size = 500;
             c.keep = true;
             set_consultant(c, "Rud");
             // display_mask prints the effective value in decimal, not the raw field.
             c.display_mask = root_name_mask | caller_name_mask | callee_name_mask;
             c.workflow_names_display_width = 12;
             c.actors_display_width = 8;
         },
         "active       = true;\n"
         "importance   = '>=';\n"
         "size         = 500;\n"
         "keep         = true;\n"
         "\n"
         "consultant   = 'Rud';\n"
         "\n"
         "display_mask = 4280573;\n"
         "\n"
         "workflow_names_display_width = 12;\n"
         "actors_display_width         = 8;"},
        {"raw mask with dropped bits only", [](Config& c) { c.display_mask = 0x004000FD; },
         "active       = false;\nimportance   = '==';"},
        {"full raw mask", [](Config& c) { c.display_mask = 0xFFFFFFFF; },
         "active       = false;\nimportance   = '==';\n\ndisplay_mask = 33554431;"},
        {"rank only", [](Config& c) { c.display_mask = rank_mask; },
         "active       = false;\nimportance   = '==';\n\ndisplay_mask = 4194559;"},
        {"all widths, one zero among them",
         [](Config& c) {
             // This case sets all five widths: zero is the default and is left out, while a
             // negative or large width is printed as it is.
             c.major_steps_display_width = 3;
             c.minor_steps_display_width = 0;
             c.workflow_names_display_width = -2;
             c.workflow_ids_display_width = 128;
             c.actors_display_width = 1;
         },
         "active       = false;\nimportance   = '==';\n\n"
         "major_steps_display_width    = 3;\n"
         "workflow_names_display_width = -2;\n"
         "workflow_ids_display_width   = 128;\n"
         "actors_display_width         = 1;"},
        {"severity, file and line are not printed; odd levels are",
         [](Config& c) {
             c.importance = Importance{7, 3, "x.cpp", 9};
         },
         "active       = false;\nimportance   = '?\?';"},
        {"size and keep",
         [](Config& c) {
             // The largest 32-bit size prints as an unsigned number, not as -1.
             c.size = 4294967295u;
             c.keep = true;
         },
         "active       = false;\nimportance   = '==';\nsize         = 4294967295;\nkeep         = true;"},
    };
    for (const auto& c : cases) {
        Config cfg;
        c.edit(cfg);
        // The case's label goes with any failure, so the message tells which edit went wrong.
        EXPECT_EQ(printed(cfg), c.text) << c.what;
    }
}

TEST(Config, CopiesAreIndependent)
{
    Config a;
    set_consultant(a, "Ann");
    a.size = 42;
    Config b = a;
    // consultant is an array inside the record, so the copy holds its own characters and a changes
    // neither here nor on the next line.
    b.consultant[0] = 'X';
    b.size = 7;
    EXPECT_STREQ(a.consultant, "Ann");
    EXPECT_EQ(a.size, 42u);
    // Assigning back overwrites a's array, giving "Xnn".
    a = b;
    EXPECT_STREQ(a.consultant, "Xnn");
}

TEST(Config, UnterminatedConsultantPrintsAtMost64Characters)
{
    Config c;
    // Filling the whole array leaves no terminator, yet printing must stop at 64 characters.
    std::memset(c.consultant, 'k', sizeof c.consultant);
    const std::string text = printed(c);
    EXPECT_NE(text.find("consultant   = '" + std::string(64, 'k') + "';"), std::string::npos);
}

TEST(Config, MaskPrintedByItsNamesReadsBackToTheSameRecord)
{
    // Groups before the columns they hold, larger groups first; a text
    // made of the printed record gives the same record again.
    const struct {
        std::uint32_t mask;
        const char* names; // null: the mask switches nothing on, and is not printed
    } cases[] = {
        {all_mask, "all_mask"},
        {0xFFFFFFFF, "all_mask"},
        {rank_mask | tick_mask | major_depth_mask | root_mask | callee_mask | user_mask | architect_mask |
             developer_mask,
         "root_mask | callee_mask | major_steps_mask | rank_mask | minor_tick_mask | user_mask | architect_mask | "
         "developer_mask"},
        {rank_mask | steps_mask | workflow_mask | actors_mask, "workflow_mask | actors_mask | rank_mask"},
        {debug_mask | consultant_mask, "debug_mask | consultant_mask"},
        {src_line_mask | caller_id_mask | minor_steps_mask, "minor_steps_mask | caller_id_mask | src_line_mask"},
        {workflow_names_mask | root_id_mask, "root_mask | caller_name_mask | callee_name_mask"},
        {time_mask | pid_mask, nullptr},
    };
    for (const auto& k : cases) {
        Config c;
        c.display_mask = k.mask;
        c.size = 77;
        // The names form spells the mask as mask names instead of a number.
        const std::string named = printed(c, Config::MaskForm::names);
        SCOPED_TRACE(named);
        // A case with names must show them verbatim; a case without names must print the same as
        // the number form, because no mask line is printed at all.
        if (k.names)
            EXPECT_NE(std::string::npos, named.find(std::string("\ndisplay_mask = ") + k.names + ";"));
        else
            EXPECT_EQ(printed(c), named);
        Config back;
        // The printed names text is parsed again; an ASSERT ends the whole test if that parse
        // fails, since the checks below would mean nothing then.
        ASSERT_TRUE(config_test::run_text(back, named).ok);
        EXPECT_EQ(c.effective_display_mask(), back.effective_display_mask());
        // size = 77 checks that the fields outside the mask come through the round trip as well.
        EXPECT_EQ(77u, back.size);
        EXPECT_EQ(printed(c), printed(back));
        EXPECT_EQ(named, printed(back, Config::MaskForm::names));
    }
}
