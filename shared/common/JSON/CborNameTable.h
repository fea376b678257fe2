#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace cbor {

// Member names met while decoding, each kept once for the life of the table, so that a
// decoded object can refer to its names instead of copying every one of them (copying
// names is most of what building a Json::Value object costs). Messages use a small set
// of names, so few are ever stored.
//
// The table is bounded, because the names come from the peer: a name longer than
// maxLength, or any new name once maxNames are stored, is not kept, and the caller
// copies it as usual. Lookups take no lock; adding a name does.
class NameTable
{
public:
    NameTable(size_t maxNames, size_t maxLength);

    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The stored NUL-terminated copy of the name, stored now if need be; null when the name
    // is not kept. A name holding a NUL byte is never kept: a Json::StaticString ends there.
    const char* Find(const char* name, size_t length);

    size_t Count() const;

    // The table that the decoder uses: 1,024 names of up to 64 bytes (about 80 KiB). It
    // lives until the process ends, as the decoded values point into it.
    static NameTable& Shared();

private:
    const char* Probe(const char* name, size_t length, size_t hash, size_t& emptySlot) const;

    const size_t m_maxNames;
    const size_t m_maxLength;
    const size_t m_mask;
    std::unique_ptr<std::atomic<const char*>[]> m_slots;
    std::unique_ptr<char[]> m_arena;
    size_t m_arenaUsed = 0;
    std::atomic<size_t> m_count{0};
    std::mutex m_mutex;
};

}
