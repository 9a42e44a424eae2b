// The program registry: identifiers decoded once, found again by address.
#include "runtime/program.h"

#include <array>
#include <cstring>
#include <mutex>

namespace vantor::runtime {

namespace {

std::string trimmedField(const unsigned char* bytes, size_t size) {
    size_t begin = 0, end = size;
    while (begin < end && (bytes[begin] == ' ' || bytes[begin] == '\0')) ++begin;
    while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
    return std::string(reinterpret_cast<const char*>(bytes) + begin, end - begin);
}

}  // namespace

size_t programNumber(const unsigned char* id) {
    // Sessions keep a binding per program number, and every thread's
    // registry must give a program the same one.
    static std::mutex mutex;
    static std::vector<std::array<unsigned char, 40>> known;
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < known.size(); ++i)
        if (std::memcmp(known[i].data(), id, 40) == 0) return i;
    known.emplace_back();
    std::memcpy(known.back().data(), id, 40);
    return known.size() - 1;
}

Program& ProgramRegistry::search(const void* idAddress) {
    // The bytes are compared too: an address seen before may hold another
    // identifier (a program built anew, or an identifier made on the fly).
    auto same = [idAddress](const Program& program) {
        return program.idAddress == idAddress &&
               (idAddress == nullptr || std::memcmp(program.id, idAddress, sizeof program.id) == 0);
    };
    for (auto& program : programs_) {
        if (same(*program)) return *(last_ = program.get());
    }
    auto program = std::make_unique<Program>();
    program->idAddress = idAddress;
    if (idAddress != nullptr) {
        std::memcpy(program->id, idAddress, sizeof program->id);
        program->validId = std::memcmp(program->id, "VP01", 4) == 0;
        program->name = trimmedField(program->id + 4, 20);
        program->token = trimmedField(program->id + 24, 16);
    }
    program->index = programNumber(program->id);
    programs_.push_back(std::move(program));
    return *(last_ = programs_.back().get());
}

}  // namespace vantor::runtime
