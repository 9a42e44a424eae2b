// Alias resolution: environment variables, folders and letter case; what
// a target says of itself before it is opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "db/db.h"

namespace vantor::db {
namespace {

// Sets or clears an environment variable for one scope.
class EnvSetting {
public:
    // No value removes the variable, while an empty string sets it to empty; the cases below need
    // both states. The name is kept as a pointer, so it must outlive the object, as a string
    // literal does.
    EnvSetting(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid once the environment changes.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was unset before is removed again, not left behind as an empty one.
    ~EnvSetting() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AliasTest, ResolvesThroughVariablesFoldersAndCase) {
    struct Case {
        const char* name;
        const char* alias;
        std::optional<std::string> direct;  // VANTOR_DB_SAMPLE
        std::optional<std::string> folder;  // VANTOR_DB_PATH
        Backend backend;
        std::string location;
    };
    const Case cases[] = {
        {"current folder, lower-case file", "Sample", {}, {}, Backend::Sqlite, "sample.db"},
        {"folder with slash", "SAMPLE", {}, "/data/", Backend::Sqlite, "/data/sample.db"},
        {"folder without slash", "sample", {}, "/data", Backend::Sqlite, "/data/sample.db"},
        {"empty folder variable is unset", "sample", {}, "", Backend::Sqlite, "sample.db"},
        {"direct path wins over folder", "sAmPlE", "/x/other.sqlite", "/data", Backend::Sqlite, "/x/other.sqlite"},
        {"postgresql URI", "sample", "postgresql://h/db", {}, Backend::Postgres, "postgresql://h/db"},
        {"postgres URI", "sample", "postgres://h/db", {}, Backend::Postgres, "postgres://h/db"},
        {"empty direct variable is unset", "sample", "", "/data", Backend::Sqlite, "/data/sample.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set or cleared in every row, so values from the surrounding
        // environment cannot change a result. They are restored at the end of each pass through
        // the loop.
        EnvSetting direct("VANTOR_DB_SAMPLE", c.direct);
        EnvSetting folder("VANTOR_DB_PATH", c.folder);
        const Target target = resolveAlias(c.alias);
        // The alias keeps the letter case it was given; only the file name is lowered and the
        // variable name raised.
        EXPECT_EQ(target.alias, c.alias);
        EXPECT_EQ(target.backend, c.backend);
        EXPECT_EQ(target.location, c.location);
    }
}

TEST(AliasTest, OnlyNamesOfLettersDigitsAndUnderscoreAreAliases) {
    struct Case {
        std::string alias;
        bool sound;
    };
    // 64 characters is the longest name accepted and 65 the first refused. Dots and slashes are
    // refused, so an alias cannot carry a path into the file name. The last row ends in the two
    // UTF-8 bytes of an accented letter, which does not count as a letter here.
    const Case cases[] = {
        {"sample", true}, {"S_1", true}, {std::string(64, 'a'), true},
        {"", false}, {"../sm", false}, {"/tmp/x", false}, {"x;y", false}, {"a.b", false},
        {"a b", false}, {std::string(65, 'a'), false}, {"caf\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        const std::string defect = aliasDefect(c.alias);
        EXPECT_EQ(defect.empty(), c.sound) << defect;
        // The empty name must have a defect too, but its wording is left open here.
        if (!c.sound && !c.alias.empty()) {
            EXPECT_NE(defect.find("is not a database alias"), std::string::npos);
        }
    }
}

TEST(AliasTest, ATargetIsNamedWithoutItsSecretsAndSaysWhatItsJournalCanDo) {
    struct Case {
        const char* name;
        std::optional<std::string> direct;  // VANTOR_DB_SAMPLE
        std::string place;
        bool file, writeAhead;
    };
    // A server is described by the variable that names it, so the user and password in the URI
    // stay out of the text. Write-ahead journalling is reported for the SQLite file and not for
    // the server.
    const Case cases[] = {
        {"a file", {}, "sample.db", true, true},
        {"a server, its URI never shown", "postgresql://user:secret@h/db",
         "the PostgreSQL server VANTOR_DB_SAMPLE names", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvSetting direct("VANTOR_DB_SAMPLE", c.direct);
        EnvSetting folder("VANTOR_DB_PATH", std::nullopt);
        const Target target = resolveAlias("Sample");
        const Place place = placeOf(target);
        EXPECT_EQ(place.name, c.place);
        EXPECT_EQ(place.file, c.file);
        EXPECT_EQ(journalCanBeWriteAhead(target), c.writeAhead);
    }
}

}  // namespace
}  // namespace vantor::db
