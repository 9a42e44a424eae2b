// The declaration parser: registers the host variable a declare-section line
// declares.
#include "hostvars/hostvars.h"

void parseDeclaration(std::string) {}
