// The record's one list of fields (record_fields.def) against what is
// shipped apart from the code: the log store's SQL tables, whose columns
// a reader's JSON line or TSV row is loaded into by name and position.
#include <jotwell/config.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Column {
    std::string name;
    std::string type;
};

std::vector<Column> fields()
{
    return {
#define JW_RECORD_FIELD(key, sql_type) {#key, sql_type},
#include "jotwell/logfile/record_fields.def"
    };
}

// Strips the wrappers that change how a column is stored, not what it
// holds: LowCardinality(T) and Nullable(T) hold a T.
std::string held_type(std::string type)
{
    static const std::regex wrapper(R"(^(?:LowCardinality|Nullable)\((.*)\)$)");
    std::smatch m;
    while (std::regex_match(type, m, wrapper)) type = m[1];
    return type;
}

// The columns a row is loaded into, in order: those of the CREATE TABLE's
// list but the ones worked out on insert.
std::vector<Column> table_columns(const std::string& path, std::string& why)
{
    std::ifstream sql(path);
    if (!sql) {
        why = "cannot read " + path;
        return {};
    }
    static const std::regex column(R"(^    ([a-z_0-9]+) (.+?),?$)");
    std::vector<Column> columns;
    bool in_table = false;
    for (std::string line; std::getline(sql, line);) {
        if (line.rfind("CREATE TABLE", 0) == 0) in_table = true;
        if (!in_table) continue;
        if (line == ")") break;
        std::smatch m;
        if (!std::regex_match(line, m, column)) continue;
        const std::string type = m[2];
        if (type.find(" MATERIALIZED ") != std::string::npos) continue;
        columns.push_back({m[1], type});
    }
    if (columns.empty()) why = "no column list in " + path;
    return columns;
}

TEST(RecordFieldsTest, ShippedTablesHaveTheFieldsAsColumnsInOrder)
{
    const struct {
        const char* file;
        bool wrapped; // columns may be LowCardinality or Nullable
    } tables[] = {
        {"jotwell_records.sql", false},
        {"jotwell_records_current.sql", true},
    };
    const std::vector<Column> expected = fields();
    for (const auto& t : tables) {
        SCOPED_TRACE(t.file);
        std::string why;
        const std::vector<Column> columns = table_columns(std::string(JOTWELL_STORE_TABLES) + "/" + t.file, why);
        ASSERT_TRUE(why.empty()) << why;
        for (std::size_t i = 0; i < columns.size() && i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].name, columns[i].name) << "column " << i;
            EXPECT_EQ(expected[i].type, t.wrapped ? held_type(columns[i].type) : columns[i].type)
                << "column " << columns[i].name;
        }
        EXPECT_EQ(expected.size(), columns.size());
    }
}

// A text record's fields 1 to 20 sit in the order of their mask bits, the
// importance's bit (0x4) first; the time and the message have theirs.
TEST(RecordFieldsTest, TextColumnsFollowTheirMaskBits)
{
    const struct {
        const char* key;
        std::uint32_t mask;
        int column;
    } rows[] = {
#define JW_RECORD_STATEMENT(key, sql_type, mask, column, element, attribute) {#key, Jotwell::mask, column},
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) {#key, Jotwell::mask, column},
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) {#key, Jotwell::mask, column},
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    {#key, Jotwell::mask, column},
#include "jotwell/logfile/record_fields.def"
    };
    int shown = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        if (r.column >= 1 && r.column <= 20) {
            EXPECT_EQ(std::uint32_t{0x4} << (r.column - 1), r.mask);
            ++shown;
        } else if (r.column == 21) {
            EXPECT_EQ(std::uint32_t{Jotwell::msg_mask}, r.mask);
        } else if (r.column == 0) {
            EXPECT_EQ(0u, r.mask & ~std::uint32_t{Jotwell::time_mask | Jotwell::rank_mask});
        }
    }
    // Each of the twenty fields is one row.
    EXPECT_EQ(20, shown);
}

} // namespace
