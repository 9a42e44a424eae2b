// Binding a package: see bind_package.h.
#include "tools/bind_package.h"

#include <algorithm>

#include "db/transaction_guard.h"
#include "services/cursor_blocking.h"

namespace vantor::tools {

std::string packageDefect(const db::Package& package) {
    const std::string& name = package.programName;
    if (name.empty() || name.size() > 20) return "the program name must have 1 to 20 characters";
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || c == ' ' || static_cast<unsigned char>(c) < 0x20)
            return "the program name \"" + name + "\" is not an upper-case name without blanks";
    const std::string& token = package.token;
    if (token.size() != 16) return "the consistency token must have 16 hex digits";
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return "the consistency token \"" + token + "\" is not 16 lower-case hex digits";
    return {};
}

db::Result<BindResult> bindPackage(db::Connection& connection, db::Package package, const BindOverrides& overrides) {
    if (overrides.isolation) package.options.isolation = *overrides.isolation;
    if (overrides.blocking) package.options.blocking = *overrides.blocking;

    // The bind writes (the sections' DDL, the package), so it takes the
    // write lock when it begins; rolled back unless committed.
    db::TransactionGuard transaction(connection, "vantor_bind");
    if (db::Status begun = transaction.begin(db::TransactionGuard::WriteLock::Now); !begun) return begun.error();

    BindResult result;
    auto checked = checkPackageSections(connection, package);
    if (!checked) return checked.error();
    result.rejected = std::move(*checked);
    if (!result.rejected.empty()) return result;

    // The bind file's blocking cursors block here too only where this
    // database lets them (its views, triggers and keys may differ); a
    // blocking option given now is kept as given, for every cursor.
    std::vector<uint16_t> allowed;
    const bool anyBlocks = std::any_of(package.sections.begin(), package.sections.end(),
                                       [](const db::Section& section) { return section.blocks; });
    if (anyBlocks && !overrides.blocking)
        allowed = services::blockingCursors(connection, db::SectionVector(package.sections));
    for (db::Section& section : package.sections)
        section.blocks = section.blocks && std::binary_search(allowed.begin(), allowed.end(), section.number);

    auto earlier = db::loadPackage(connection, package.programName);
    if (!earlier) return earlier.error();
    result.replaced = earlier->has_value();

    package.createdAt = db::packageTimeNow();
    if (db::Status stored = db::storePackage(connection, package); !stored) return stored.error();
    if (db::Status committed = transaction.commit(); !committed) return committed.error();
    result.stored = true;
    return result;
}

}  // namespace vantor::tools
