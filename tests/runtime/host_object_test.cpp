// Host variables described through the C++ overload of sqlasetv, as
// generated code describes them: the object's real type and size decide
// what the run-time writes and reads, whatever the declaration said.
#include "runtime_fixture.h"

#include <cstring>
#include <string>
#include <utility>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

class HostObjectTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table v(s text, big integer)");
        run("insert into v values ('hello world', 3000000000)");
        run("create table inp(x)");
    }

    // `select <expression> from v` into one variable, described as the
    // generated line `sqlasetv(1,0 ,type,length,<address>,NULL,NULL)` does.
    template <class A>
    int selectInto(const std::string& expression, int sqlType, int length, A&& address, int16_t* ind = nullptr) {
        package.sections = {section(1, db::SectionKind::Query, "select " + expression + " from v", 0, 1)};
        package.sections[0].outputs[0].name = "x";
        store();
        struct sqlca session;
        connect("SAMPLE", 'S', &session);
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(1, 1, 1, nullptr);
        sqlasetv(1, 0, sqlType, length, std::forward<A>(address), ind, nullptr);
        sqlacall(24, 1, 0, 1, nullptr);
        sqlastop(nullptr);
        disconnect(&session);
        return ca.sqlcode;
    }

    template <class A>
    int insert(int sqlType, int length, A&& address, int16_t* ind = nullptr) {
        run("delete from inp");
        package.sections = {section(1, db::SectionKind::Modify, "insert into inp values ($1)", 1)};
        store();
        struct sqlca session;
        connect("SAMPLE", 'S', &session);
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(1, 1, 1, nullptr);
        sqlasetv(1, 0, sqlType, length, std::forward<A>(address), ind, nullptr);
        sqlacall(24, 1, 1, 0, nullptr);
        sqlastop(nullptr);
        const int code = ca.sqlcode;
        committed = message();
        commit();
        disconnect(&session);
        return code;
    }
    std::string committed;  // the insert's message
};

template <size_t N>
struct Guarded {
    char before[8];
    char value[N];
    char after[8];
    Guarded() { std::memset(this, '#', sizeof *this); }
    bool intact() const {
        for (int i = 0; i < 8; ++i)
            if (before[i] != '#' || after[i] != '#') return false;
        return true;
    }
};

TEST_F(HostObjectTest, OutputsTakeTheObjectsRealSizeAndType) {
    // Declared as an int, the object a long: the whole value.
    long wide = 0;
    EXPECT_EQ(selectInto("big", 496, 4, &wide), 0) << message();
    EXPECT_EQ(wide, 3000000000L);

    // Declared with a length its object has no room for: refused by name,
    // nothing written.
    Guarded<4> small;
    EXPECT_EQ(selectInto("s", 460, 101, &small.value), sqlcodes::hostVariableTooSmall);
    EXPECT_NE(message().find("line 10 (section 1): host variable x is declared"), std::string::npos) << message();
    EXPECT_TRUE(small.intact());
    EXPECT_EQ(small.value[0], '#');

    // A Boolean's declaration (452, 1) on a one-byte object: one character.
    Guarded<1> flag;
    EXPECT_EQ(selectInto("s", 452, 1, &flag.value), 0) << message();
    EXPECT_EQ(flag.value[0], 'h');
    EXPECT_TRUE(flag.intact());

    // A dimension the declaration could not read (char buf[MAXLEN]: 0) is
    // the array's own.
    char whole[20];
    EXPECT_EQ(selectInto("s", 460, 0, &whole), 0) << message();
    EXPECT_STREQ(whole, "hello world");

    // A pointer's target keeps the declared length.
    Guarded<16> target;
    char* p = target.value;
    int16_t ind = 0;
    EXPECT_EQ(selectInto("s", 460, 6, p, &ind), 0) << message();
    EXPECT_STREQ(target.value, "hello");
    EXPECT_EQ(ind, 11);
    EXPECT_EQ(target.value[6], '#');

    // An object of another kind altogether is measured as well.
    std::string text;
    EXPECT_EQ(selectInto("s", 460, 80, &text), sqlcodes::hostVariableTooSmall);
}

TEST_F(HostObjectTest, InputsReadNoMoreThanTheObjectHas) {
    // A char array without a NUL within the declared length is read only
    // as far as the object goes: the declaration is refused.
    Guarded<3> unterminated;
    std::memcpy(unterminated.value, "abc", 3);
    EXPECT_EQ(insert(460, 50, &unterminated.value), sqlcodes::hostVariableTooSmall);
    EXPECT_EQ(scalar("select count(*) from inp"), 0);

    unsigned short few = 65535;
    EXPECT_EQ(insert(500, 2, &few), 0) << committed;
    EXPECT_EQ(scalar("select x from inp"), 65535);

    unsigned long most = 18446744073709551615ul;
    EXPECT_EQ(insert(496, 8, &most), sqlcodes::valueOutOfRange);
    most = 9223372036854775807ul;
    EXPECT_EQ(insert(496, 8, &most), 0) << committed;
    EXPECT_EQ(text("select x from inp"), "9223372036854775807");
}

}  // namespace
}  // namespace vantor::runtime::testing
