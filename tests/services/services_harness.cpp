// The services harness: see services_harness.h.
#include "services_harness.h"

#include <cstdlib>
#include <cstring>

namespace vantor::services::testing {

void ServicesTest::SetUp() {
    setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
    auto created = db::openOrCreate(db::testing::fileTarget(folder.path() / "sample.db", "SAMPLE"));
    ASSERT_TRUE(created.ok()) << created.error().message;
    auto status = (*created)->execute(schema);
    ASSERT_TRUE(status.ok()) << status.error().message;
    tasks_ = makeServiceArray<TaskArray>(500);
    tokens_ = makeServiceArray<TokenArray>(300);
}

void ServicesTest::TearDown() {
    if (running) finish(0);
    freeServiceArray(tasks_);
    freeServiceArray(tokens_);
    unsetenv("VANTOR_DB_PATH");
}

int32_t ServicesTest::start(const std::string& program, const std::string& alias, const std::string& bindFile,
                            std::vector<OptionEntry> options) {
    OptionArray* array = makeServiceArray<OptionArray>(10);
    for (const OptionEntry& entry : options) array->entries()[array->used++] = entry;
    uint16_t programLength = uint16_t(program.size()), aliasLength = uint16_t(alias.size()),
             bindLength = uint16_t(bindFile.size());
    sqlainit(&programLength, program.data(), &aliasLength, alias.data(), nullptr, nullptr, &bindLength,
             bindFile.data(), array, programId, nullptr, &ca);
    freeServiceArray(array);
    running = ca.sqlcode >= 0;
    return ca.sqlcode;
}

int32_t ServicesTest::declare(const std::string& name, uint16_t sqlType, uint16_t length, uint16_t location) {
    uint16_t nameLength = uint16_t(name.size());
    int32_t id = ++nextId_;
    if (!ids_.count(name)) ids_[name] = id;
    sqlaahvr(&nameLength, name.data(), &sqlType, &length, &id, &location, nullptr, &ca);
    return ca.sqlcode;
}

Compiled ServicesTest::compile(const std::string& statement, uint32_t line) {
    static const std::string delimiters = ":,()= ";
    std::string text = statement;
    tokens_->used = 0;
    bool literal = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') literal = !literal;
        if (text[i] != ':' || literal) continue;
        std::size_t end = i + 1;
        while (end < text.size() && delimiters.find(text[end]) == std::string::npos) ++end;
        std::string reference = text.substr(i + 1, end - i - 1);
        std::size_t qualifier = reference.find_last_of("*>.");
        std::string name = qualifier == std::string::npos ? reference : reference.substr(qualifier + 1);
        for (std::size_t k = i + 1; k < end; ++k) text[k] = ' ';
        if (!ids_.count(name)) declare(name, 0, 0, 1);
        if (tokens_->used < tokens_->allocated)
            tokens_->entries()[tokens_->used++] = TokenEntry{uint32_t(ids_[name]), uint32_t(i + 1)};
    }
    uint16_t length = uint16_t(text.size());
    uint16_t section = 0, statementType = 0;
    unsigned char areas[3] = {0x80, 0x80, 0x80};
    sqlacmpl(&length, text.data(), &line, tasks_, tokens_, &section, &statementType, &areas[0], &areas[1],
             &areas[2], nullptr, &ca);
    Compiled result;
    result.sqlcode = ca.sqlcode;
    if (ca.sqlcode != 0) result.message = message(0, 1024);
    result.tasks.assign(tasks_->entries(), tasks_->entries() + tasks_->used);
    result.tokens.assign(tokens_->entries(), tokens_->entries() + tokens_->used);
    for (const TokenEntry& entry : result.tokens) result.uses.push_back(entry.use);
    result.section = section;
    result.statementType = statementType;
    return result;
}

int32_t ServicesTest::finish(uint16_t saveFlag) {
    sqlafini(&saveFlag, nullptr, &ca);
    running = false;
    return ca.sqlcode;
}

std::string ServicesTest::message(int width, int bufferSize) {
    std::vector<char> buffer(std::size_t(bufferSize) + 16, '#');
    sqlaintp_api(buffer.data(), bufferSize, width, "sqlzk001.mo", &ca);
    return buffer.data();
}

std::unique_ptr<db::Connection> ServicesTest::connect() {
    auto opened = db::open(db::testing::fileTarget(folder.path() / "sample.db", "SAMPLE"));
    EXPECT_TRUE(opened.ok()) << opened.error().message;
    return opened.ok() ? std::move(*opened) : nullptr;
}

void StartedServicesTest::SetUp() {
    ServicesTest::SetUp();
    ASSERT_EQ(start(), 0) << message();
    declare("x", 496, 4);
    declare("name", 460, 21);
    declare("ni", 500, 2);
}

}  // namespace vantor::services::testing
