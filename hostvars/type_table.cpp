// The table of the ten declarable host types and its lookup.
#include "hostvars/hostvars.h"

std::vector<Vtype> vtypeTable;

Vtype::Vtype(std::string name, int16_t sqlType, int16_t length, int32_t flag)
    : name(std::move(name)), sqlType(sqlType), flag(flag), length(length) {}

void buildTypeTable() {}

const Vtype* findVtype(const std::string&) { return nullptr; }
