// A plain C++ header beside staff.sqc, #included by it as a .cpp would
// include a header beside it.
#pragma once

inline const char* staffFormat() { return "%d %s\n"; }
