// The compact section records of the package being built: see
// section_records.h.  A record reads
//   kind, flags, line, sql, statement, cursor name, inputs, outputs
// the kind and flags a byte each, the rest unsigned LEB128 numbers: the
// texts by their number in the text table, each variable list as its
// count and then per variable its table number times two plus the
// indicator flag.
#include "services/section_records.h"

#include <cstring>
#include <functional>

namespace vantor::services {

namespace {

// Packs sections into byte records and unpacks them again. encode turns texts and host variables
// into table numbers through intern and variableNumber, append copies the finished record into a
// chunk, and records_ remembers where each section's record lies. read and hasOutputs walk a
// record in the order encode wrote it, so a change to that order must be made in all three. Flags
// are patched in place, while new outputs mean encoding the record again.
void putNumber(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += char(0x80 | (value & 0x7f));
        value >>= 7;
    }
    out += char(value);
}

// Moves the caller's pointer past the number and stops at the first byte below 0x80. There is no
// end check, so it relies on bytes putNumber wrote: 300 is stored as 0xAC 0x02 and read back as 44
// + (2 << 7).
uint64_t takeNumber(const unsigned char*& in) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *in++;
        value |= uint64_t(byte & 0x7f) << shift;
        if (byte < 0x80) return value;
    }
}

constexpr std::size_t textChunk = 64 * 1024;

}  // namespace

// The returned view points into a chunk that is neither moved nor freed while the table lives,
// which is why texts_ can hold plain views.
std::string_view TextTable::store(std::string_view text) {
    // A long text gets room of its own, so a chunk is never left mostly
    // empty for it.
    if (text.size() > textChunk / 4) {
        // current_ and chunkUsed_ stay as they are, so short texts go on filling the earlier chunk
        // although this one is now last in chunks_.
        chunks_.emplace_back(new char[text.size()]);
        std::memcpy(chunks_.back().get(), text.data(), text.size());
        return {chunks_.back().get(), text.size()};
    }
    if (chunkSize_ - chunkUsed_ < text.size()) {
        chunks_.emplace_back(new char[textChunk]);  // not zeroed: pages are touched as filled
        current_ = chunks_.back().get();
        chunkUsed_ = 0;
        chunkSize_ = textChunk;
    }
    char* place = current_ + chunkUsed_;
    // An empty text can come before the first chunk exists; place is then null, and memcpy must
    // not be given a null pointer even for zero bytes.
    if (!text.empty()) std::memcpy(place, text.data(), text.size());
    chunkUsed_ += text.size();
    return {place, text.size()};
}

// The slot count starts at 64 and doubles, so it stays a power of two and size - 1 works as the
// mask. The kept texts all differ, so they are placed without being compared.
void TextTable::grow() {
    std::vector<uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (uint32_t entry : slots_) {
        if (entry == 0) continue;
        std::size_t slot = std::hash<std::string_view>()(texts_[entry - 1]) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = entry;
    }
    slots_.swap(slots);
}

uint32_t TextTable::intern(std::string_view text) {
    // Keeps at least half the slots empty, which is what ends the probe loops: with 64 slots the
    // 33rd text makes the table grow. It must come before the mask is taken, since growing changes
    // it.
    if ((texts_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>()(text) & mask;
    while (slots_[slot] != 0) {
        if (texts_[slots_[slot] - 1] == text) return slots_[slot] - 1;
        slot = (slot + 1) & mask;
    }
    texts_.push_back(store(text));
    slots_[slot] = uint32_t(texts_.size());
    return uint32_t(texts_.size() - 1);
}

// Follows the chain of entries with the same name until type and length match too; otherwise a new
// entry is added at the chain's end.
uint32_t SectionRecords::variableNumber(const db::HostVariable& variable) {
    constexpr uint32_t none = UINT32_MAX;
    uint32_t last = none;  // the last entry of this name, when there is one
    if (auto found = variableNumbers_.find(variable.name); found != variableNumbers_.end()) {
        for (uint32_t number = found->second; number != none; number = sameName_[number]) {
            const db::HostVariable& kept = variables_[number];
            if (kept.sqlType == variable.sqlType && kept.length == variable.length) return number;
            last = number;
        }
    }
    const uint32_t number = uint32_t(variables_.size());
    db::HostVariable& kept = variables_.emplace_back(variable);
    // The indicator may differ from use to use, so it is kept in the record and not in the shared
    // entry.
    kept.hasIndicator = false;
    sameName_.push_back(none);
    // The map's key is a view of the name inside the deque entry, not of the caller's variable,
    // which may be gone by the next lookup.
    if (last != none) sameName_[last] = number;
    else variableNumbers_.emplace(kept.name, number);
    return number;
}

// Interning happens while encoding, so texts and variables stay in the tables even when append
// then refuses the record.
void SectionRecords::encode(const db::Section& section, std::string& out) {
    out.clear();
    out += char(section.kind);
    out += char((section.withHold ? withHoldFlag : 0) | (section.readOnly ? readOnlyFlag : 0) |
                (section.blocks ? blocksFlag : 0));
    putNumber(out, section.sourceLine);
    putNumber(out, texts_.intern(section.sql));
    putNumber(out, texts_.intern(section.statement));
    putNumber(out, texts_.intern(section.cursorName));
    // The lowest bit carries the indicator: variable 5 is written as 11 with an indicator and as
    // 10 without.
    for (const std::vector<db::HostVariable>* list : {&section.inputs, &section.outputs}) {
        putNumber(out, list->size());
        for (const db::HostVariable& variable : *list)
            putNumber(out, uint64_t(variableNumber(variable)) * 2 + (variable.hasIndicator ? 1 : 0));
    }
}

bool SectionRecords::append(const std::string& record, uint32_t& place) {
    // A record under this limit fits into any fresh chunk, so none is ever split across two.
    if (record.size() > maxRecord) return false;
    // chunkUsed_ starts out equal to chunkSize, so the first record finds no room and gets the
    // first chunk allocated.
    if (chunkSize - chunkUsed_ < record.size()) {
        chunks_.emplace_back(new unsigned char[chunkSize]);  // not zeroed, as above
        chunkUsed_ = 0;
    }
    std::memcpy(chunks_.back().get() + chunkUsed_, record.data(), record.size());
    // Offset 100 in the third chunk gives 2 * 65536 + 100 = 131172; record() divides and takes the
    // remainder to get back.
    place = uint32_t((chunks_.size() - 1) * chunkSize + chunkUsed_);
    lastPlace_ = place;
    chunkUsed_ += record.size();
    return true;
}

const unsigned char* SectionRecords::record(std::size_t index) const {
    const uint32_t place = records_[index];
    return chunks_[place / chunkSize].get() + place % chunkSize;
}

bool SectionRecords::add(const db::Section& section) {
    encode(section, scratch_);
    uint32_t place = 0;
    if (!append(scratch_, place)) return false;
    records_.push_back(place);
    return true;
}

// Overwrites the strings and lists of the caller's room, so one room can serve for many sections
// and reuse its memory. The index counts from 0, the section number from 1.
const db::Section& SectionRecords::read(std::size_t index, db::Section& room) const {
    const unsigned char* in = record(index);
    room.number = uint16_t(index + 1);
    room.kind = db::SectionKind(*in++);
    const unsigned char flags = *in++;
    room.withHold = (flags & withHoldFlag) != 0;
    room.readOnly = (flags & readOnlyFlag) != 0;
    room.blocks = (flags & blocksFlag) != 0;
    room.sourceLine = uint32_t(takeNumber(in));
    room.sql.assign(texts_.text(uint32_t(takeNumber(in))));
    room.statement.assign(texts_.text(uint32_t(takeNumber(in))));
    room.cursorName.assign(texts_.text(uint32_t(takeNumber(in))));
    for (std::vector<db::HostVariable>* list : {&room.inputs, &room.outputs}) {
        list->resize(std::size_t(takeNumber(in)));
        for (db::HostVariable& variable : *list) {
            const uint64_t entry = takeNumber(in);
            const db::HostVariable& kept = variables_[std::size_t(entry / 2)];
            variable.name.assign(kept.name);
            variable.sqlType = kept.sqlType;
            variable.length = kept.length;
            variable.hasIndicator = (entry & 1) != 0;
        }
    }
    return room;
}

void SectionRecords::setWithHold(uint16_t number, bool withHold) {
    const uint32_t place = records_[number - 1u];
    // The flags are a single byte at offset 1, so they can change without moving anything after
    // them.
    unsigned char& flags = chunks_[place / chunkSize][place % chunkSize + 1];
    flags = (flags & ~withHoldFlag) | (withHold ? withHoldFlag : 0);
}

void SectionRecords::setBlocks(uint16_t number, bool blocks) {
    const uint32_t place = records_[number - 1u];
    unsigned char& flags = chunks_[place / chunkSize][place % chunkSize + 1];
    flags = (flags & ~blocksFlag) | (blocks ? blocksFlag : 0);
}

void SectionRecords::setReadOnly(uint16_t number, bool readOnly) {
    const uint32_t place = records_[number - 1u];
    unsigned char& flags = chunks_[place / chunkSize][place % chunkSize + 1];
    flags = (flags & ~readOnlyFlag) | (readOnly ? readOnlyFlag : 0);
}

bool SectionRecords::hasOutputs(uint16_t number) const {
    const unsigned char* in = record(number - 1u) + 2;
    // Skips line, sql, statement and cursor name, then the inputs, to reach the output count.
    for (int field = 0; field < 4; ++field) takeNumber(in);
    for (uint64_t inputs = takeNumber(in); inputs > 0; --inputs) takeNumber(in);
    return takeNumber(in) > 0;
}

bool SectionRecords::setOutputs(uint16_t number, const std::vector<db::HostVariable>& outputs) {
    db::Section section;
    read(number - 1u, section);
    section.outputs = outputs;
    encode(section, scratch_);
    // The latest record (a cursor fetched before the next section) is
    // written over where it stands; another is written anew at the end,
    // its old bytes left unused, once per cursor at most.
    uint32_t& place = records_[number - 1u];
    if (place == lastPlace_ && !chunks_.empty() && place / chunkSize == chunks_.size() - 1 &&
        place % chunkSize + scratch_.size() <= chunkSize && scratch_.size() <= maxRecord) {
        std::memcpy(chunks_.back().get() + place % chunkSize, scratch_.data(), scratch_.size());
        // The new record may be longer than the old one, so the end of the used space is set from
        // its size.
        chunkUsed_ = place % chunkSize + scratch_.size();
        return true;
    }
    // place refers to the entry in records_, so append points the section at its new record; when
    // it refuses, the old one stays in force.
    return append(scratch_, place);
}

}  // namespace vantor::services
