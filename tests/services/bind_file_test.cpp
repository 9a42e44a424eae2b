// The bind file format: a package survives the round trip exactly, and a
// damaged file is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/bind_file.h"
#include "db/temp_database.h"
#include "interface/whole_file.h"

namespace vantor::db {
namespace {

// Takes one package through the bind file format and back, then checks that damaged text is
// refused and which files a write leaves in the folder. samplePackage supplies the package and
// expectSame compares it with what was read. The round trip uses writeBindFile and readBindFile on
// disk, while the damaged cases edit the text from formatBindFile and hand it straight to
// parseBindFile. The later tests list the folder with namesIn around temporaries that are
// interrupted, left over or owned by an OutputFile, which must be open before the write and placed
// or discarded after it.
Package samplePackage() {
    Package package;
    package.programName = "REPORT";
    package.token = "0123456789abcdef";
    package.createdAt = "2026-12-22T01:02:03Z";
    package.options = PackageOptions{1, 2, 0, 1, 1};
    Section query;
    query.number = 1;
    query.kind = SectionKind::Query;
    // The literal holds a line break, so this text covers two lines of the file and its end can be
    // found only by the length written before it.
    query.sql = "SELECT name FROM staff WHERE note = 'two\nlines' AND id = $1";
    query.statement = "SELECT name INTO :name FROM staff WHERE note = 'two\nlines' AND id = :id";
    query.sourceLine = 12;
    query.inputs = {{"id", 496, 4, false}};
    // The input has no indicator and the output has one, so both values of the flag make the trip.
    query.outputs = {{"name", 460, 21, true}};
    Section cursor;
    // Numbers must rise but need not be consecutive: 2 is left out here, and a damaged case below
    // turns this 3 into 1 to break the order.
    cursor.number = 3;
    cursor.kind = SectionKind::Cursor;
    cursor.sql = "SELECT id FROM staff";
    cursor.statement = "DECLARE \"My Cursor\" CURSOR WITH HOLD FOR SELECT id FROM staff";
    // The blank in the name shows up a reader that stops at the first space: it would return "My"
    // and fail in expectSame.
    cursor.cursorName = "My Cursor";
    cursor.withHold = true;
    cursor.readOnly = true;
    cursor.blocks = true;
    // This section sets neither sql nor statement, so empty texts have to survive as well.
    Section dynamic;
    dynamic.number = 4;
    dynamic.kind = SectionKind::Dynamic;
    dynamic.cursorName = "S";
    dynamic.readOnly = false;
    package.sections = {query, cursor, dynamic};
    return package;
}

void expectSame(const Package& a, const Package& b) {
    EXPECT_EQ(a.programName, b.programName);
    EXPECT_EQ(a.token, b.token);
    EXPECT_EQ(a.createdAt, b.createdAt);
    EXPECT_EQ(a.options.dateFormat, b.options.dateFormat);
    EXPECT_EQ(a.options.isolation, b.options.isolation);
    EXPECT_EQ(a.options.blocking, b.options.blocking);
    // ASSERT because the loop indexes both vectors by the size of the first. It returns from this
    // helper only; the calling test goes on.
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        SCOPED_TRACE(i);
        const Section &x = a.sections[i], &y = b.sections[i];
        EXPECT_EQ(x.number, y.number);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.sql, y.sql);
        EXPECT_EQ(x.statement, y.statement);
        EXPECT_EQ(x.sourceLine, y.sourceLine);
        EXPECT_EQ(x.cursorName, y.cursorName);
        EXPECT_EQ(x.withHold, y.withHold);
        EXPECT_EQ(x.readOnly, y.readOnly);
        EXPECT_EQ(x.blocks, y.blocks);
        ASSERT_EQ(x.inputs.size(), y.inputs.size());
        ASSERT_EQ(x.outputs.size(), y.outputs.size());
        for (std::size_t k = 0; k < x.outputs.size(); ++k) {
            EXPECT_EQ(x.outputs[k].name, y.outputs[k].name);
            EXPECT_EQ(x.outputs[k].sqlType, y.outputs[k].sqlType);
            EXPECT_EQ(x.outputs[k].length, y.outputs[k].length);
            EXPECT_EQ(x.outputs[k].hasIndicator, y.outputs[k].hasIndicator);
        }
    }
}

TEST(BindFile, RoundTripThroughAFile) {
    testing::TempFolder folder;
    std::string path = (folder.path() / "report.bnd").string();
    // A package without sections goes second and over the same path, so it also shows that a write
    // replaces a longer file whole.
    Package noSections = samplePackage();
    noSections.sections.clear();
    for (const Package& package : {samplePackage(), noSections}) {
        SCOPED_TRACE(package.sections.size());
        ASSERT_TRUE(writeBindFile(path, package).ok());
        auto read = readBindFile(path);
        ASSERT_TRUE(read.ok()) << read.error().message;
        expectSame(package, *read);
        // Comparing the formatted text too covers what expectSame does not look at, such as the
        // type and name of each input.
        EXPECT_EQ(formatBindFile(*read), formatBindFile(package));
    }
}

TEST(BindFile, DamagedFilesAreRefusedWithTheirLine) {
    const std::string good = formatBindFile(samplePackage());
    // Changes the first occurrence only. If the format changes and `from` is no longer found,
    // replace throws std::out_of_range, so a stale case cannot pass undamaged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string name;
        std::string text;
        // Part of the expected message, matched as a substring; a bare "line" asks only that some
        // line is named.
        std::string words;
    };
    // The cursor's SQL has 20 characters, hence "sql 20". With 19, the last f of "staff" stands
    // where the text should be over; with 9999 the count runs past the input. Cutting four
    // characters removes "end" and its newline.
    const Case cases[] = {
        {"empty", "", "line 1: not a bind file"},
        {"other header", "VANTOR BIND FILE 2\n", "not a bind file"},
        {"cut short", good.substr(0, good.size() / 2), "line"},
        {"no end", good.substr(0, good.size() - 4), "cut short"},
        {"sql longer than the file", replaced("sql 20\n", "sql 9999\n"), "line"},
        {"sql length wrong", replaced("sql 20\n", "sql 19\n"), "shorter than its length"},
        {"kind", replaced("section 1 query", "section 1 question"), "line 6: unknown section kind"},
        {"numbers fall", replaced("section 3 cursor", "section 1 cursor"), "section numbers must rise"},
        {"bad variable", replaced("input 496 4 0 id", "input 496 x 0 id"), "input takes a type"},
        {"length too big", replaced("input 496 4 0 id", "input 496 70000 0 id"), "input takes a type"},
        {"unknown field", replaced("hold 1", "hold 1\ncolour blue"), "\"colour\" is not a section field"},
        {"blocks beyond one", replaced("blocks 1", "blocks 2"), "blocks takes 0 or 1"},
        {"text after end", good + "more\n", "text after \"end\""},
        {"no program", replaced("program REPORT\n", ""), "program name is missing"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto parsed = parseBindFile(test.text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error().message.find(test.words), std::string::npos) << parsed.error().message;
    }
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // directory_iterator gives no fixed order, and the tests compare whole lists. Names with a
    // leading dot are listed too, which is how temporaries are seen.
    std::sort(names.begin(), names.end());
    return names;
}

// A writer interrupted while its temporary exists leaves nothing behind:
// the cleanup writeBindFile holds removes the file, then the signal takes
// its course.
TEST(BindFile, AnInterruptedWriteLeavesNoTemporary) {
    testing::TempFolder folder;
    const std::string path = (folder.path() / "report.bnd").string();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set up before open, so that there is no moment when the temporary exists without the
            // cleanup.
            InterruptCleanup cleanup;
            OutputFile out;
            // The child leaves through _exit, which runs no destructors; otherwise its copy of
            // `folder` could act on the directory the parent still uses.
            if (!out.open(path)) _exit(2);
            out << "half a bind file" << std::flush;
            raise(signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit codes 2 (open failed) and 0 (raise returned) are both ordinary exits, so either one
        // fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

// The temporary of a writer killed outright (SIGKILL: no lock on it any
// more) goes with the next write; those of writers still running (locked)
// and those of other files stay.
TEST(BindFile, ALeftoverTemporaryGoesWithTheNextWrite) {
    testing::TempFolder folder;
    const std::string path = (folder.path() / "report.bnd").string();
    // `other` has the same ending as `dead` but belongs to another file, so a cleanup that looked
    // at the ending alone would wrongly remove it.
    const std::filesystem::path dead = folder.path() / ".report.bnd.vprep-k3v9a0bq",
                                alive = folder.path() / ".report.bnd.vprep-r7x2m4pw",
                                other = folder.path() / ".other.bnd.vprep-k3v9a0bq";
    for (const auto& leftover : {dead, alive, other}) std::ofstream(leftover) << "";
    // A flock belongs to the open file description, so a lock taken here also conflicts with one
    // tried through another open in the same process. No second process is needed to play the
    // running writer.
    const int live = ::open(alive.c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // Must run while `live` is open: closing it drops the lock and would make `alive` look like
    // `dead`.
    ASSERT_TRUE(writeBindFile(path, samplePackage()).ok());
    ::close(live);
    EXPECT_TRUE(readBindFile(path).ok());
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{".other.bnd.vprep-k3v9a0bq", ".report.bnd.vprep-r7x2m4pw", "report.bnd"}));
}

// Handed a temporary this process has open (the precompiler's, for /B),
// the services write into it with no temporary of their own; the file is
// in place once its owner places it, and a failed write leaves the owner
// only its own temporary to discard.
TEST(BindFile, AnOwnTemporaryIsWrittenWhereItStands) {
    testing::TempFolder folder;
    const std::string path = (folder.path() / "report.bnd").string();
    OutputFile owner;
    ASSERT_TRUE(owner.open(path));
    const std::string temporary = owner.temporaryName();
    ASSERT_TRUE(writeBindFile(temporary, samplePackage()).ok());
    // Only the owner's temporary is there: the write neither made a second one nor put report.bnd
    // in place.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{std::filesystem::path(temporary).filename()});
    ASSERT_TRUE(owner.place());
    auto read = readBindFile(path);
    ASSERT_TRUE(read.ok()) << read.error().message;
    expectSame(samplePackage(), *read);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"report.bnd"});

    // The same owner starts again while the finished report.bnd from the first half is in place;
    // that file must outlast the failure.
    ASSERT_TRUE(owner.open(path));
    injectWriteFailure(owner.temporaryName(), 10);
    auto failed = writeBindFile(owner.temporaryName(), samplePackage());
    // Comes before the ASSERT, which leaves the test when it fails and would skip this call.
    injectWriteFailure("", 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("cannot write the bind file"), std::string::npos);
    owner.discard();
    // The failed write has not touched the earlier file, and discard has removed the temporary.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"report.bnd"});
    EXPECT_TRUE(readBindFile(path).ok());
}

TEST(BindFile, MissingFileIsAnError) {
    // The folder is missing too, and the message must still give the full path asked for.
    auto read = readBindFile("/nonexistent/folder/x.bnd");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().message.find("cannot read the bind file /nonexistent/folder/x.bnd"), std::string::npos);
}

}  // namespace
}  // namespace vantor::db
