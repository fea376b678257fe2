/*
 * Keeps one lasting copy of each short name in an open-addressing hash table whose slots point
 * into a single preallocated arena. Find first probes without a lock, and only a name not yet
 * stored takes the mutex, probes again and is published with a release store. Slots are never
 * cleared or moved, which is what lets readers go without the lock.
 */
#include "JSON/CborNameTable.h"

#include <cstring>

namespace cbor {

namespace {

// The result is a power of two, so that size minus one serves as a bit mask: 1,024 names give
// 2,048 slots.
size_t SlotCount(size_t maxNames)
{
    // At most half full, so that every probe meets an empty slot.
    size_t slots = 16;
    while (slots < 2 * maxNames)
        slots *= 2;
    return slots;
}

size_t Hash(const char* name, size_t length)
{
    // FNV-1a.
    uint64_t hash = 14695981039346656037ULL;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 1099511628211ULL;
    }
    // Folds the upper half into the lower one, because the mask picks a slot from the low bits
    // alone.
    return static_cast<size_t>(hash ^ (hash >> 32));
}

}

// The arena has room for maxNames names of full length with their NUL, so the count check in Find
// also keeps the arena from overflowing.
NameTable::NameTable(size_t maxNames, size_t maxLength)
    : m_maxNames(maxNames),
      m_maxLength(maxLength),
      m_mask(SlotCount(maxNames) - 1),
      m_slots(new std::atomic<const char*>[m_mask + 1]),
      m_arena(new char[maxNames * (maxLength + 1)])
{
    for (size_t i = 0; i <= m_mask; ++i)
        m_slots[i].store(nullptr, std::memory_order_relaxed);
}

const char* NameTable::Probe(const char* name, size_t length, size_t hash, size_t& emptySlot) const
{
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        // Acquire pairs with the release store in Find, so a reader that sees the pointer also
        // sees the characters behind it.
        const char* stored = m_slots[i].load(std::memory_order_acquire);
        if (!stored) {
            emptySlot = i;
            return nullptr;
        }
        // strncmp stops at the stored name's end, so it never reads past it.
        if (std::strncmp(stored, name, length) == 0 && stored[length] == '\0')
            return stored;
    }
}

const char* NameTable::Find(const char* name, size_t length)
{
    if (length > m_maxLength || std::memchr(name, 0, length))
        return nullptr;
    const size_t hash = Hash(name, length);
    size_t emptySlot = 0;
    if (const char* stored = Probe(name, length, hash, emptySlot))
        return stored;
    if (m_count.load(std::memory_order_relaxed) >= m_maxNames)
        return nullptr;

    // The second probe also refreshes emptySlot, which another thread may have filled since the
    // first one.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have stored it meanwhile.
    if (const char* stored = Probe(name, length, hash, emptySlot))
        return stored;
    if (m_count.load(std::memory_order_relaxed) >= m_maxNames)
        return nullptr;
    char* copy = m_arena.get() + m_arenaUsed;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    m_arenaUsed += length + 1;
    m_slots[emptySlot].store(copy, std::memory_order_release);
    m_count.fetch_add(1, std::memory_order_relaxed);
    return copy;
}

size_t NameTable::Count() const
{
    return m_count.load(std::memory_order_relaxed);
}

NameTable& NameTable::Shared()
{
    // Never destroyed: decoded values may outlive every other static object.
    static NameTable* const table = new NameTable(1024, 64);
    return *table;
}

}
