// Our own settings taken out of a connection URI, the rest left as given.
#include <gtest/gtest.h>

#include "db/uri_settings.h"

namespace vantor::db {
namespace {

TEST(UriSettingsTest, OurParametersAreTakenOutAndTheRestIsKept) {
    struct Case {
        const char* uri;
        const char* left;
        const char* value;  // of vantor_prepare; null when not set
    };
    // A parameter is recognized after percent-decoding, so vantor%5Fprepare=un%6Eamed counts as
    // vantor_prepare=unnamed, while host=%2Ftmp stays encoded in what is left. Separators are
    // tidied: the ? goes when nothing follows it, and no stray & remains. Of two settings the
    // later wins, and a name without = gives an empty value, which differs from not set.
    const Case cases[] = {
        {"postgresql://h/db", "postgresql://h/db", nullptr},
        {"postgresql://h/db?sslmode=require", "postgresql://h/db?sslmode=require", nullptr},
        {"postgresql://h/db?vantor_prepare=unnamed", "postgresql://h/db", "unnamed"},
        {"postgresql://h/db?vantor_prepare=unnamed&sslmode=require", "postgresql://h/db?sslmode=require", "unnamed"},
        {"postgresql://a:1,b:2/db?target_session_attrs=read-write&vantor_prepare=named&user=u",
         "postgresql://a:1,b:2/db?target_session_attrs=read-write&user=u", "named"},
        {"postgresql:///db?host=%2Ftmp&vantor%5Fprepare=un%6Eamed", "postgresql:///db?host=%2Ftmp", "unnamed"},
        {"postgresql:///db?vantor_prepare=named&vantor_prepare=unnamed", "postgresql:///db", "unnamed"},
        {"postgresql:///db?vantor_prepare", "postgresql:///db", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        UriSettings settings = takeOwnSettings(c.uri);
        EXPECT_EQ(settings.uri, c.left);
        const std::string* value = settings.find("vantor_prepare");
        // Asserts that both pointers are null or neither is, so the comparison below cannot read a
        // null c.value.
        ASSERT_EQ(value != nullptr, c.value != nullptr);
        if (value != nullptr) {
            EXPECT_EQ(*value, c.value);
        }
    }
}

}  // namespace
}  // namespace vantor::db
