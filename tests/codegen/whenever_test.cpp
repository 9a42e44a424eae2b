// The WHENEVER checks: the flag form when the action names the condition's
// flag, the jump form otherwise, and the jump text for labels and calls.
#include "codegen_fixture.h"

namespace {

using Whenever = CodegenTest;

TEST_F(Whenever, WritesEachConditionInBothForms) {
    struct Case {
        WheneverCondition condition;
        std::string flag;  // the action that selects the flag form
        std::string head;
        std::string flagRest;
    };
    const Case cases[] = {
        {WheneverCondition::NotFound, "_sqlfound",
         "      if (sqlca.sqlcode == 100) { \n",
         "         _sqlfound = false;\n       } else { \n          _sqlfound = true;\n"
         "       } /* endif */ \n"},
        {WheneverCondition::SqlError, "_sqlerror",
         "      if (sqlca.sqlcode < 0) { \n",
         "         _sqlerror = true;\n       } else { \n          _sqlerror = false;\n"
         "       } /* endif */ \n"},
        {WheneverCondition::SqlWarning, "_sqlwarn",
         "   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||\n"
         "      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){\n",
         "         _sqlwarn = true;\n       } else { \n          _sqlwarn = false;\n"
         "       } /* endif */ \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        auto check = [&](const std::string& action) {
            // The other conditions' actions name this one's flag, so a check
            // that read the wrong action would write the flag form.
            for (WheneverCondition other :
                 {WheneverCondition::NotFound, WheneverCondition::SqlError, WheneverCondition::SqlWarning})
                run.setWheneverAction(other, c.flag);
            run.setWheneverAction(c.condition, action);
            std::ostringstream out;
            emitWheneverCheck(run, out, c.condition);
            return out.str();
        };
        std::string jumpTail = "    }\n";
        EXPECT_EQ(check(c.flag), c.head + c.flagRest);
        // The keyword inside a longer word still selects the flag form.
        EXPECT_EQ(check("my" + c.flag + "_flag"), c.head + c.flagRest);
        EXPECT_EQ(check("fail"), c.head + "        goto fail;\n" + jumpTail);
        EXPECT_EQ(check(""), c.head + "        goto ;\n" + jumpTail);
        EXPECT_EQ(check("report(1)"), c.head + "        report(1);\n;\n" + jumpTail);
    }
    // Letter case matters.
    run.setWheneverAction(WheneverCondition::SqlError, "_SQLERROR");
    std::ostringstream out;
    emitWheneverCheck(run, out, WheneverCondition::SqlError);
    EXPECT_EQ(out.str(), "      if (sqlca.sqlcode < 0) { \n        goto _SQLERROR;\n    }\n");
}

TEST(JumpStatement, CallsNeedAParenthesisAndAClosingOneAtTheEnd) {
    struct Case {
        std::string action;
        std::string jump;
    };
    const Case cases[] = {
        {"fail", "goto fail"},
        {"", "goto "},
        {"report(1)", "report(1);\n"},
        {"()", "();\n"},
        {"f(a)(b)", "f(a)(b);\n"},
        {"a(b", "goto a(b"},
        {"a)", "goto a)"},
        {"f(x)y", "goto f(x)y"},
        {":", "goto :"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(jumpStatement(c.action), c.jump);
    }
}

}  // namespace
