// Threads calling the run-time at once, as a program built without /T does:
// each thread connects for itself and runs its statements on its own
// connection, all of them hand over the program's one sqlca, and each
// reads its own outcome through vantor_sqlca().
#include "runtime_fixture.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

// The program's one sqlca, as the prologue declares it.
struct sqlca shared;

class ThreadTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table numbers(n integer primary key, square integer)");
        std::string values;
        for (int n = 1; n <= 4000; ++n)
            values += (n > 1 ? ",(" : "(") + std::to_string(n) + "," + std::to_string(n * n) + ")";
        run("insert into numbers values " + values);
        package.sections = {section(1, db::SectionKind::Query, "select square from numbers where n = $1", 1, 1)};
        store();
    }

    struct Tally {
        int right = 0, wrong = 0, missed = 0, failed = 0, firstFailure = 0;
    };

    // 2,000 SELECT INTO, every tenth for a row that is not there (100)
    // when `withMisses`.
    void work(int first, bool withMisses, Tally& tally) {
        const unsigned char alias[] = "SAMPLE";
        sqlestrd(alias, 'S', &shared);
        if (vantor_sqlca()->sqlcode != 0) {
            tally.firstFailure = vantor_sqlca()->sqlcode;
            return;
        }
        int32_t n = 0, square = 0;
        for (int i = 0; i < 2000; ++i) {
            n = withMisses && i % 10 == 0 ? -1 - i : first + i;
            square = -1;
            sqlastrt(programId, nullptr, &shared);
            sqlaaloc(1, 1, 1, nullptr);
            sqlasetv(1, 0, 496, 4, &n, nullptr, nullptr);
            sqlaaloc(2, 1, 1, nullptr);
            sqlasetv(2, 0, 496, 4, &square, nullptr, nullptr);
            sqlacall(24, 1, 1, 2, nullptr);
            sqlastop(nullptr);
            const int code = vantor_sqlca()->sqlcode;
            if (code == 100 && n < 0) ++tally.missed;
            else if (code != 0) {
                ++tally.failed;
                if (tally.firstFailure == 0) tally.firstFailure = code;
            } else if (square == n * n) ++tally.right;
            else ++tally.wrong;
        }
        sqlestpd(&shared);
    }
};

TEST_F(ThreadTest, TwoThreadsEachWithItsConnectionAndItsOutcome) {
    Tally one, two;
    std::thread a([&] { work(1, false, one); });
    std::thread b([&] { work(2001, true, two); });
    a.join();
    b.join();
    EXPECT_EQ(one.firstFailure, 0);
    EXPECT_EQ(two.firstFailure, 0);
    EXPECT_EQ(one.right, 2000);
    EXPECT_EQ(one.missed + one.wrong + one.failed, 0);
    EXPECT_EQ(two.right, 1800);
    EXPECT_EQ(two.missed, 200);
    EXPECT_EQ(two.wrong + two.failed, 0);
}

// A thread that ends gives back the sqlca it wrote: the next thread that
// hands it over writes it.
TEST_F(ThreadTest, TheProgramsSqlcaIsWrittenByOneThreadAtATime) {
    struct sqlca area {};
    for (int round = 0; round < 2; ++round) {
        std::thread t([&] {
            const unsigned char alias[] = "SAMPLE";
            sqlestrd(alias, 'S', &area);
            EXPECT_EQ(vantor_sqlca(), &area);
            sqlestpd(&area);
        });
        t.join();
    }
    // This thread hands over another sqlca while no other thread has it.
    struct sqlca mine {};
    mine.sqlcode = 42;
    sqlestpd(&mine);
    EXPECT_EQ(mine.sqlcode, 0);
}

// Named connections across threads: sections 2 (an INSERT) and 3 (the
// at-section of SET CONNECTION SHARED) added to the package.
class NamedThreadTest : public ThreadTest {
protected:
    void SetUp() override {
        ThreadTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table log(thread integer, i integer)");
        package.sections.push_back(section(2, db::SectionKind::Modify, "insert into log values ($1, $2)", 2));
        db::Section at = section(3, db::SectionKind::At, "0");
        at.cursorName = "SHARED";
        package.sections.push_back(at);
        store();
    }
    void TearDown() override {
        sqlastrt(programId, nullptr, &shared);
        sqlacall(52, 0, 0, 0, nullptr);  // DISCONNECT ALL
        sqlastop(nullptr);
        ThreadTest::TearDown();
    }

    // SELECT square INTO :square WHERE n = :n; the sqlcode.
    int square(int32_t n, int32_t& result) {
        sqlastrt(programId, nullptr, &shared);
        sqlaaloc(1, 1, 1, nullptr);
        sqlasetv(1, 0, 496, 4, &n, nullptr, nullptr);
        sqlaaloc(2, 1, 1, nullptr);
        sqlasetv(2, 0, 496, 4, &result, nullptr, nullptr);
        sqlacall(24, 1, 1, 2, nullptr);
        sqlastop(nullptr);
        return vantor_sqlca()->sqlcode;
    }
    int call(unsigned callType, int sectionNumber) {
        sqlastrt(programId, nullptr, &shared);
        sqlacall(callType, sectionNumber, 0, 0, nullptr);
        sqlastop(nullptr);
        return vantor_sqlca()->sqlcode;
    }
};

// Four threads, each on a connection of its own that it names with AS:
// each reads and writes and commits on its own, and the names stay the
// program's after the threads end.
TEST_F(NamedThreadTest, FourThreadsEachOnItsOwnNamedConnection) {
    Tally tallies[4];
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([this, k, &tally = tallies[k]] {
            const std::string text = "SAMPLE AS T" + std::to_string(k);
            sqlestrd(reinterpret_cast<const unsigned char*>(text.c_str()), 'S', &shared);
            if ((tally.firstFailure = vantor_sqlca()->sqlcode) != 0) return;
            for (int32_t i = 1; i <= 300; ++i) {
                int32_t result = -1;
                const int32_t n = 1 + (k * 300 + i) % 4000;
                if (int code = square(n, result); code != 0) {
                    if (tally.firstFailure == 0) tally.firstFailure = code;
                    ++tally.failed;
                    continue;
                }
                (result == n * n ? tally.right : tally.wrong) += 1;
                int32_t thread = k, row = i;
                sqlastrt(programId, nullptr, &shared);
                sqlaaloc(3, 2, 2, nullptr);
                sqlasetv(3, 0, 496, 4, &thread, nullptr, nullptr);
                sqlasetv(3, 1, 496, 4, &row, nullptr, nullptr);
                sqlacall(24, 2, 3, 0, nullptr);
                sqlastop(nullptr);
                if (vantor_sqlca()->sqlcode != 0 && tally.firstFailure == 0) tally.firstFailure = vantor_sqlca()->sqlcode;
                if (i % 50 == 0 && call(21, 0) != 0 && tally.firstFailure == 0)
                    tally.firstFailure = vantor_sqlca()->sqlcode;
            }
        });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tallies[k].firstFailure, 0);
        EXPECT_EQ(tallies[k].right, 300);
        EXPECT_EQ(tallies[k].wrong + tallies[k].failed, 0);
    }
    EXPECT_EQ(scalar("select count(*) from log"), 1200);
    EXPECT_EQ(scalar("select count(distinct thread * 1000 + i) from log"), 1200);
    // T0 to T3 outlive their threads: this thread may name them.
    sqlestrd(reinterpret_cast<const unsigned char*>("SAMPLE AS T2"), 'S', &shared);
    EXPECT_EQ(vantor_sqlca()->sqlcode, 0);
}

// Two threads on one connection: each statement runs whole before the
// other's begins, so every row read is the right one.
TEST_F(NamedThreadTest, TwoThreadsShareOneConnectionOneStatementAtATime) {
    sqlestrd(reinterpret_cast<const unsigned char*>("SAMPLE AS SHARED"), 'S', &shared);
    ASSERT_EQ(vantor_sqlca()->sqlcode, 0);
    Tally one, two;
    auto work = [this](int first, Tally& tally) {
        if ((tally.firstFailure = call(50, 3)) != 0) return;  // SET CONNECTION SHARED
        for (int32_t n = first; n < first + 1000; ++n) {
            int32_t result = -1;
            if (int code = square(n, result); code != 0) {
                if (tally.firstFailure == 0) tally.firstFailure = code;
                ++tally.failed;
            } else {
                (result == n * n ? tally.right : tally.wrong) += 1;
            }
        }
    };
    std::thread a(work, 1, std::ref(one));
    std::thread b(work, 2001, std::ref(two));
    a.join();
    b.join();
    for (const Tally* tally : {&one, &two}) {
        EXPECT_EQ(tally->firstFailure, 0);
        EXPECT_EQ(tally->right, 1000);
        EXPECT_EQ(tally->wrong + tally->failed, 0);
    }
}

}  // namespace
}  // namespace vantor::runtime::testing
