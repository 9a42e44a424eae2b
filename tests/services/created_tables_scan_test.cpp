// The read-ahead of a program's CREATE TABLE statements block by block finds
// what a scan of the whole text finds, wherever the blocks split the text:
// inside EXEC, between EXEC and SQL, inside a statement or at its ';'.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "services/program_tables.h"

namespace vantor::services {
namespace {

TEST(CreatedTablesScan, FindsWhatTheWholeTextGivesAtEverySplit) {
    const std::string texts[] = {
        "int a;\nEXEC SQL CREATE TABLE one (a INTEGER);\n"
        "EXEC  \t SQL\n  CREATE TABLE \"Two\" (b TEXT);\n"
        "/* EXECUTE */ EXECSQL CREATE TABLE never (c INTEGER);\n"
        "EXEC SQL DROP TABLE one;\nEXEC SQL create table s.three (d INTEGER)",
        "EXEC SQL SELECT 1 INTO :x FROM t; EXEC SQL CREATE TABLE four (e INTEGER);EXEC",
    };
    for (const std::string& text : texts) {
        const std::unordered_set<std::string> whole = tablesCreatedIn(text);
        ASSERT_FALSE(whole.empty());
        for (std::size_t first = 0; first <= text.size(); ++first)
            for (std::size_t second = first; second <= text.size(); second += 7) {
                CreatedTablesScan scan;
                scan.add(std::string_view(text).substr(0, first));
                scan.add(std::string_view(text).substr(first, second - first));
                scan.add(std::string_view(text).substr(second));
                EXPECT_EQ(scan.finish(), whole) << "blocks split at " << first << " and " << second;
            }
    }
    EXPECT_EQ(tablesCreatedIn(texts[0]), (std::unordered_set<std::string>{"one", "two", "three"}));
}

}  // namespace
}  // namespace vantor::services
