// SQL descriptors: named areas of items that a thread allocates, fills and
// reads (ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR), and through which
// DESCRIBE, EXECUTE, OPEN and FETCH of dynamic statements take values and
// give columns and rows.  A descriptor belongs to the thread that
// allocated it and to no connection.
//
// The sections the services make for them hold what to do one field a line
// (services/descriptor_parse.cpp and descriptor_statements.cpp write them):
//
//   SqlDescriptor: the operation (allocate, deallocate, set-count,
//     set-value, get-count, get-value), the descriptor's name, then for
//     allocate the WITH MAX value (an empty line for none), for set-count
//     the COUNT, for set-value the item number and one "ITEM=value" line per
//     item, for get-value the item number and one item word per output host
//     variable, in their order.
//   DescriptorUse: the number of the section the statement runs on, the
//     descriptor USING names, the one INTO names (an empty line for none),
//     and "input" for DESCRIBE INPUT.
//
// A name is "=name" as written or "?" (SqlDescriptor: the next input host
// variable; DescriptorUse: "?k", input variable k).  A value is "?" the next
// input host variable, "#n" a number or "'text" a text.
#pragma once

#include "runtime/call.h"

namespace vantor::runtime {

// The work of callDescriptor, on a SqlDescriptor section.
Status descriptorStatement(Call& call, Success& success);

// The work of the calls on a DescriptorUse section; `call.entry` is the
// section the use names (dispatch finds it), `call.calledSection` the use.
Status describeDescriptor(Call& call, Success& success);
Status executeDescriptor(Call& call, Success& success);
Status openDescriptor(Call& call, Success& success);
Status fetchDescriptor(Call& call, Success& success);

// The section a DescriptorUse section names, 0 for none.
size_t descriptorUseTarget(const db::Section& use);

}  // namespace vantor::runtime
