// The compact section records: every section comes back exactly as it went
// in, also after its outputs, hold or blocks flag changed, and a package stored,
// hashed or written as a bind file from the records is the one made from
// the same sections as a vector.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "db/bind_file.h"
#include "services/section_records.h"

namespace vantor::services {
namespace {

// The sections as the bind file writes them: every field, compared at once.
std::string shown(const std::vector<db::Section>& sections) {
    db::Package package;
    package.programName = "P";
    package.sections = sections;
    return db::formatBindFile(package);
}

std::vector<db::Section> readAll(const SectionRecords& records) {
    std::vector<db::Section> sections;
    db::Section room;
    for (std::size_t i = 0; i < records.size(); ++i) sections.push_back(records.read(i, room));
    return sections;
}

std::vector<db::Section> sampleSections() {
    std::vector<db::Section> sections;
    auto add = [&](db::SectionKind kind, std::string sql, std::string statement) -> db::Section& {
        db::Section& s = sections.emplace_back();
        s.number = uint16_t(sections.size());
        s.kind = kind;
        s.sql = std::move(sql);
        s.statement = std::move(statement);
        s.sourceLine = uint32_t(sections.size() * 1000003u);
        return s;
    };
    db::Section& query = add(db::SectionKind::Query, "SELECT a FROM t WHERE b = $1", "SELECT a INTO :a FROM t WHERE b = :b");
    query.inputs = {{"b", 496, 4, false}};
    query.outputs = {{"a", 460, 31, true}};
    // The same name as another type, the same text again, a text with a
    // NUL and line ends, an empty one.
    db::Section& again = add(db::SectionKind::Query, query.sql, "SELECT a INTO :a FROM t WHERE b = :b");
    again.inputs = {{"b", 500, 2, true}, {"b", 496, 4, false}};
    again.outputs = {{"a", 460, 31, false}};
    again.readOnly = false;
    add(db::SectionKind::Definition, std::string("CREATE TABLE u (x TEXT DEFAULT 'a\0b\nc')", 40), "");
    db::Section& cursor = add(db::SectionKind::Cursor, "SELECT a FROM t", "DECLARE \"C x\" CURSOR WITH HOLD FOR SELECT a FROM t");
    cursor.cursorName = "C x";
    cursor.withHold = true;
    cursor.blocks = true;
    // Texts longer than a chunk of the text table and than a record.
    add(db::SectionKind::Modify, std::string(100000, 'x'), std::string(70000, 'y')).inputs.assign(
        300, db::HostVariable{"v", 480, 8, true});
    for (db::SectionKind kind : {db::SectionKind::Dynamic, db::SectionKind::Immediate, db::SectionKind::UpdateCursor,
                                 db::SectionKind::Positioned, db::SectionKind::ScrollCursor,
                                 db::SectionKind::ScrollFetch, db::SectionKind::Savepoint, db::SectionKind::At,
                                 db::SectionKind::Call})
        add(kind, "S " + std::to_string(int(kind)), "T").cursorName = "N";
    return sections;
}

TEST(SectionRecordsTest, SectionsComeBackExactlyAcrossManyChunks) {
    std::vector<db::Section> sections = sampleSections();
    // Enough sections to fill several chunks of records.
    for (int i = 0; i < 20000; ++i) {
        db::Section s = sections[std::size_t(i % 4)];
        s.number = uint16_t(sections.size() + 1);
        s.statement += std::to_string(i % 7);
        sections.push_back(s);
    }
    SectionRecords records;
    for (const db::Section& s : sections) ASSERT_TRUE(records.add(s));
    ASSERT_EQ(records.size(), sections.size());
    EXPECT_EQ(shown(readAll(records)), shown(sections));
    // Read backwards into one room: nothing of a longer section before stays.
    db::Section room;
    for (std::size_t i = sections.size(); i-- > 0;)
        ASSERT_EQ(shown({records.read(i, room)}), shown({sections[i]})) << "section " << i + 1;
}

TEST(SectionRecordsTest, OutputsAndFlagsChangeOnlyTheirSection) {
    struct Case {
        const char* what;
        uint16_t changed;  // 3 is the latest record, rewritten in place
    };
    for (const Case& c : {Case{"the latest section", 3}, Case{"an earlier section", 1}}) {
        SCOPED_TRACE(c.what);
        std::vector<db::Section> sections(3);
        for (uint16_t n = 1; n <= 3; ++n) {
            sections[n - 1u].number = n;
            sections[n - 1u].kind = db::SectionKind::Cursor;
            sections[n - 1u].sql = "SELECT " + std::to_string(n);
            sections[n - 1u].inputs = {{"in" + std::to_string(n), 496, 4, false}};
        }
        SectionRecords records;
        for (const db::Section& s : sections) ASSERT_TRUE(records.add(s));
        EXPECT_FALSE(records.hasOutputs(c.changed));
        std::vector<db::HostVariable> outputs(40, db::HostVariable{"out", 460, 31, true});
        ASSERT_TRUE(records.setOutputs(c.changed, outputs));
        records.setWithHold(c.changed, true);
        records.setBlocks(c.changed, true);
        sections[c.changed - 1u].outputs = outputs;
        sections[c.changed - 1u].withHold = true;
        sections[c.changed - 1u].blocks = true;
        EXPECT_TRUE(records.hasOutputs(c.changed));
        db::Section added;
        added.number = 4;
        added.sql = "after";
        ASSERT_TRUE(records.add(added));
        sections.push_back(added);
        records.setWithHold(c.changed, false);
        sections[c.changed - 1u].withHold = false;
        EXPECT_EQ(shown(readAll(records)), shown(sections));
    }
}

TEST(SectionRecordsTest, ASectionOfTooManyVariablesIsRefused) {
    db::Section huge;
    for (int i = 0; i < 20000; ++i) huge.inputs.push_back({"v" + std::to_string(i), 496, 4, false});
    SectionRecords records;
    EXPECT_FALSE(records.add(huge));
    EXPECT_EQ(records.size(), 0u);
}

TEST(SectionRecordsTest, DigestAndBindFileOfTheRecordsAreThoseOfTheSections) {
    db::Package package;
    package.programName = "P";
    package.token = "0123456789abcdef";
    package.createdAt = "2026-12-25T08:00:00Z";
    package.sections = sampleSections();
    SectionRecords records;
    for (const db::Section& s : package.sections) ASSERT_TRUE(records.add(s));
    db::Package head = package;
    head.sections.clear();
    EXPECT_EQ(db::packageDigest(head, records), db::packageDigest(package));
    EXPECT_EQ(db::packageMayWrite(records), db::packageMayWrite(package));

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vantor-records-" + std::to_string(::getpid()) + ".bnd")).string();
    ASSERT_TRUE(db::writeBindFile(path, head, records).ok());
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(written.str(), db::formatBindFile(package));
}

}  // namespace
}  // namespace vantor::services
