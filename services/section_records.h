// The sections of the package being built, held compactly until the
// package is stored: one short byte record per section (kind, flags, line,
// its texts and host variables as numbers), every text kept once however
// many sections use it, and each host variable once in a table the
// records point into.  A large program has tens of thousands of sections;
// as db::Section values with their own copies of every text and variable
// they would take several times the memory.  The store and the bind-file
// writer read them back one db::Section at a time (db::SectionSource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/package.h"

namespace vantor::services {

// Texts kept once each, numbered in the order first met.
class TextTable {
public:
    uint32_t intern(std::string_view text);
    std::string_view text(uint32_t number) const { return texts_[number]; }
    std::size_t size() const { return texts_.size(); }

private:
    std::string_view store(std::string_view text);
    void grow();
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* current_ = nullptr;  // the chunk short texts go into
    std::size_t chunkUsed_ = 0, chunkSize_ = 0;
    std::vector<std::string_view> texts_;
    // Open addressing: text number + 1 per slot, 0 for an empty one.
    std::vector<uint32_t> slots_;
};

class SectionRecords final : public db::SectionSource {
public:
    // The largest record a section may take (its texts are not in it): far
    // beyond the host variables one statement can name.
    static constexpr std::size_t maxRecord = 16 * 1024;

    // Appends the section as number size() + 1; false when its record
    // would be larger than maxRecord.
    bool add(const db::Section& section);
    std::size_t size() const override { return records_.size(); }
    const db::Section& read(std::size_t index, db::Section& room) const override;
    db::Section section(uint16_t number) const {
        db::Section room;
        read(number - 1u, room);
        return room;
    }

    void setWithHold(uint16_t number, bool withHold);
    void setBlocks(uint16_t number, bool blocks);
    // A section checked at the end (program_tables.h) learns only then
    // whether it reads alone.
    void setReadOnly(uint16_t number, bool readOnly);
    // Gives the section its output variables (a cursor's, at its first
    // FETCH); false as add.
    bool setOutputs(uint16_t number, const std::vector<db::HostVariable>& outputs);
    // Whether the section has output variables, without decoding it.
    bool hasOutputs(uint16_t number) const;

private:
    enum Flag : uint8_t { withHoldFlag = 1, readOnlyFlag = 2, blocksFlag = 4 };
    uint32_t variableNumber(const db::HostVariable& variable);
    void encode(const db::Section& section, std::string& out);
    bool append(const std::string& record, uint32_t& place);
    const unsigned char* record(std::size_t index) const;

    TextTable texts_;
    // The host variables the records name, each once (name, type and
    // length; the indicator is the section's), in a deque so that the
    // names the map points into stay put.  Per name the number of its
    // first entry; entries of the same name with another type or length
    // follow through sameName_.
    std::deque<db::HostVariable> variables_;
    std::unordered_map<std::string_view, uint32_t> variableNumbers_;
    std::vector<uint32_t> sameName_;
    // The records, in chunks that never move; a record's place is its
    // chunk times chunkSize plus its offset there.
    static constexpr std::size_t chunkSize = 64 * 1024;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    std::size_t chunkUsed_ = chunkSize;
    std::vector<uint32_t> records_;
    uint32_t lastPlace_ = 0;  // where the latest record went
    std::string scratch_;
};

}  // namespace vantor::services
