// The value reads of a Row (isNull, integer, real, text, valueClass, bytes,
// readDirect) for a backend's Statement or Cursor that holds its current
// row in one object of its own: each read goes to `Derived::currentRow()`,
// which gives that object, so the backend classes write the forwarding once
// here.  Inline and without a call of its own: these run once per value
// fetched, and the compiler sees through currentRow() to the backend's
// inline column reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/db.h"

namespace vantor::db {

// `Base` is Statement or Cursor; `Derived` (the backend's class, deriving
// from RowReads<Base, Derived>) has `currentRow() const`, whose result
// answers isNull, integer, real, text, valueClass, bytes and readDirect for
// a column the program sees.
template <class Base, class Derived>
class RowReads : public Base {
public:
    bool isNull(int column) const override { return row().isNull(column); }
    int64_t integer(int column) const override { return row().integer(column); }
    double real(int column) const override { return row().real(column); }
    std::string_view text(int column) const override { return row().text(column); }
    ValueClass valueClass(int column) const override { return row().valueClass(column); }
    std::string_view bytes(int column) const override { return row().bytes(column); }
    size_t readDirect(const DirectColumn* columns, size_t first, size_t count) const override {
        return row().readDirect(columns, first, count);
    }

private:
    __attribute__((always_inline)) decltype(auto) row() const { return static_cast<const Derived&>(*this).currentRow(); }
};

}  // namespace vantor::db
