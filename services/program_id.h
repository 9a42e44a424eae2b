// The program identifier sqlainit fills: "VP01", the program name (20
// characters, upper case, blank padded) and the consistency token (16
// lower-case hex digits, new for every precompilation).
#pragma once

#include <string>
#include <string_view>

namespace vantor::services {

constexpr std::size_t programIdSize = 40;
constexpr std::size_t programNameSize = 20;

// The source file's name without directory and extension, in upper case,
// cut at 20 characters.
std::string programNameFrom(std::string_view sourceName);

std::string newConsistencyToken();

void fillProgramId(unsigned char* programId, std::string_view programName, std::string_view token);

}  // namespace vantor::services
