// Threads calling the run-time at once, as a program built without /T does:
// each thread connects for itself and runs its statements on its own
// connection, all of them hand over the program's one sqlca, and each
// reads its own outcome through vantor_sqlca().
#include "runtime_fixture.h"

#include <atomic>
#include <thread>

#include "db/sqlcodes.h"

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

}  // namespace
}  // namespace vantor::runtime::testing
