// Which cursors fetch in blocks without a K option: the read-only cursors
// whose rows the program cannot change while it reads them.  The services
// decide it when they store a package, and the bind tool again against the
// database it binds into; the run-time only reads Section::blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "db/db.h"
#include "db/package.h"

namespace vantor::services {

// The numbers of the cursor sections that may fetch ahead of the program,
// in rising order.
// A cursor qualifies when it is a plain cursor (not FOR UPDATE, not SCROLL)
// that only reads, no positioned UPDATE or DELETE names it, and no
// statement of the program writes a table it reads, directly, through a
// view, an inheritance child or partition, or through a foreign key's ON
// DELETE or ON UPDATE action; it also calls no volatile function (one
// that may see rows written after the cursor was opened, or whose effects
// would run ahead).  Where the program may write a table no statement
// names, no cursor qualifies: DDL, dynamic or immediate SQL, CALL, a write
// to a view or to a table with triggers or rules (a foreign table, a
// virtual table), and a volatile function of the database's own (not one
// the database system brings).  The catalog is read through `connection`
// (Connection::describeNames) only where there are cursors to decide on;
// a catalog that cannot be read makes none qualify.
std::vector<uint16_t> blockingCursors(db::Connection& connection, const db::SectionSource& sections);

}  // namespace vantor::services
