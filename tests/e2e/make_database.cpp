// Makes a SQLite database from an SQL script, replacing any file of that
// name: make_database <file.db> <script.sql> [stamp file to touch].
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/db.h"

// Reads the whole script into memory before touching the old database, so a script that cannot be
// opened leaves that file in place. The database is then removed, created anew and filled by one
// execute call. A usage error returns 2, any other reported failure 1, and the stamp is written
// only after the script has run without error.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file.db> <script.sql> [stamp]\n", argv[0]);
        return 2;
    }
    std::ifstream script(argv[2]);
    if (!script) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::stringstream text;
    text << script.rdbuf();
    std::error_code ignored;
    std::filesystem::remove(argv[1], ignored);
    vantor::db::Target target;
    target.alias = "E2E";
    target.location = argv[1];
    auto connection = vantor::db::openOrCreate(target);
    if (!connection) {
        std::fprintf(stderr, "%s: %s\n", argv[1], connection.error().message.c_str());
        return 1;
    }
    if (auto status = (*connection)->execute(text.str()); !status) {
        std::fprintf(stderr, "%s: %s\n", argv[2], status.error().message.c_str());
        return 1;
    }
    if (argc > 3) std::ofstream(argv[3]) << "made\n";
    return 0;
}
