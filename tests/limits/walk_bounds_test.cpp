// The task walk against answers that overstate what the work areas hold: a
// task or token count above the array's room, and an indicator promised by
// the last entry there is.  The walk must stay inside the arrays (these
// tests run under AddressSanitizer in the sanitized stage, where the arrays
// are heap blocks of exactly their size) and write only what the entries in
// the arrays ask for.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/declared_variable.h"
#include "support/monitor_capture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

template <class Array>
struct ArrayDeleter {
    void operator()(Array* array) const { freeServiceArray(array); }
};
template <class Array>
using ArrayPtr = std::unique_ptr<Array, ArrayDeleter<Array>>;

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class WalkBounds : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        createCompileAreas(run);
        buildTypeTable(run);
        monitor = std::make_unique<MonitorCapture>(run);
        declareVariable(run, "x", "int");
        declareVariable(run, "ind", "short");
    }

    std::string walk(const TaskArray& tasks, const TokenArray& tokens) {
        std::ostringstream out;
        writeStatementCode(run, StatementWalk(tasks, tokens, 1, "SELECT x INTO :  FROM t ", 0), out);
        return out.str();
    }

    Precompilation run;
    std::unique_ptr<MonitorCapture> monitor;
};

TEST_F(WalkBounds, ReadsNoTaskBeyondTheArraysRoom) {
    ArrayPtr<TaskArray> tasks(makeServiceArray<TaskArray>(taskArrayEntries));
    for (uint32_t i = 0; i < taskArrayEntries; ++i) tasks->entries()[i] = {10, 0};
    ArrayPtr<TokenArray> tokens(makeServiceArray<TokenArray>(tokenArrayEntries));
    for (uint32_t used : {taskArrayEntries + 1, 2 * taskArrayEntries, 0xFFFFFFFFu}) {
        SCOPED_TRACE(used);
        tasks->used = used;
        EXPECT_EQ(countOf(walk(*tasks, *tokens), "sqlastop(NULL);"), taskArrayEntries);
    }
}

TEST_F(WalkBounds, ReadsNoTokenBeyondTheArraysRoom) {
    ArrayPtr<TaskArray> tasks(makeServiceArray<TaskArray>(taskArrayEntries));
    tasks->entries()[0] = {3, 1};
    tasks->entries()[1] = {4, 1};
    tasks->used = 2;
    ArrayPtr<TokenArray> tokens(makeServiceArray<TokenArray>(tokenArrayEntries));
    for (uint32_t i = 0; i < tokenArrayEntries; ++i) tokens->entries()[i] = {1, i % 2 == 0 ? 0u : 2u};
    tokens->used = 0xFFFFFFFFu;
    std::string code = walk(*tasks, *tokens);
    EXPECT_EQ(countOf(code, "sqlaaloc("), 2u);
    EXPECT_EQ(countOf(code, "sqlasetv("), tokenArrayEntries);
}

// An input or an output SQLDA takes each token at most once; services that
// ask for more allocations get them, but for each direction only as many
// variable lines as the statement has tokens, never the task list times the
// token list.
TEST_F(WalkBounds, SetsNoMoreVariablesThanTheStatementHasTokens) {
    struct Case {
        const char* name;
        std::vector<uint32_t> allocations;  // task codes, 3 input and 4 output
        uint32_t tokens;
        std::vector<uint32_t> uses;         // of the first tokens; the others are indicators
        std::size_t lines;
    };
    const Case cases[] = {
        {"one of each, all tokens set", {3, 4}, 4, {0, 2, 1, 9}, 3},
        {"a second input that still fits", {3, 3, 4}, 4, {0, 2, 9, 9}, 3},
        {"inputs past the tokens' count", {3, 3, 3, 4}, 4, {0, 0, 2, 9}, 5},
        {"the whole task list of inputs", std::vector<uint32_t>(taskArrayEntries, 3), tokenArrayEntries, {},
         tokenArrayEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayPtr<TaskArray> tasks(makeServiceArray<TaskArray>(taskArrayEntries));
        for (std::size_t i = 0; i < c.allocations.size(); ++i) tasks->entries()[i] = {c.allocations[i], 1};
        tasks->used = uint32_t(c.allocations.size());
        ArrayPtr<TokenArray> tokens(makeServiceArray<TokenArray>(tokenArrayEntries));
        for (uint32_t i = 0; i < c.tokens; ++i) tokens->entries()[i] = {1, i < c.uses.size() ? c.uses[i] : 0u};
        tokens->used = c.tokens;
        std::string code = walk(*tasks, *tokens);
        EXPECT_EQ(countOf(code, "sqlaaloc("), c.allocations.size());
        EXPECT_EQ(countOf(code, "sqlasetv("), c.lines);
    }
}

// Use 1 and 3 take the indicator from the entry that follows; when the
// entry is the last one the array holds, there is none to take.
TEST_F(WalkBounds, AnIndicatorPromisedByTheLastEntryReadsNothingBeyond) {
    struct Case {
        const char* name;
        uint32_t task;
        uint32_t use;
        uint32_t used;  // the count the services leave
    };
    const Case cases[] = {
        {"input, last used entry", 3, 1, 5},
        {"output, last used entry", 4, 3, 5},
        {"input, last entry of the array", 3, 1, tokenArrayEntries},
        {"output, last entry of the array", 4, 3, tokenArrayEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayPtr<TaskArray> tasks(makeServiceArray<TaskArray>(taskArrayEntries));
        tasks->entries()[0] = {c.task, 1};
        tasks->used = 1;
        ArrayPtr<TokenArray> tokens(makeServiceArray<TokenArray>(tokenArrayEntries));
        for (uint32_t i = 0; i < tokenArrayEntries; ++i) tokens->entries()[i] = {1, 9};
        tokens->entries()[c.used - 1] = {1, c.use};
        tokens->used = c.used;
        std::string code = walk(*tasks, *tokens);
        EXPECT_EQ(countOf(code, "sqlaaloc("), 1u);
        EXPECT_LE(countOf(code, "&x"), 1u) << code;
    }
}

}  // namespace
