/*
 * Pins the translation tables entry by entry, then checks that none of them knows a handful of
 * foreign words. A changed, added or removed entry therefore has to be made here too.
 */
#include "ValueTables.h"

#include <gtest/gtest.h>

using namespace corvanti::control;

namespace {

// Points at the table under test and holds a full copy of what it should contain; the name appears
// in the failure message.
struct TableCase
{
    const char* name;
    const ValueTable* table;
    ValueTable expected;
};

}

TEST(ValueTables, ExactEntries)
{
    // Two keys may share a value: for devices "del" gives "offline", as "off" does, while for
    // nodes it gives "deleted". Such a table cannot be turned round.
    const std::vector<TableCase> cases = {
        {"node status", &map_new_node_status, {{"onl", "online"}, {"off", "offline"}, {"del", "deleted"}}},
        {"device status", &map_new_device_status, {{"onl", "online"}, {"lok", "online"}, {"off", "offline"}, {"del", "offline"}}},
        {"connection status", &map_new_connection_status,
         {{"connecting", "connecting"}, {"sharing", "sharing"}, {"shared", "done"}, {"disconnecting", "disconnecting"}, {"deleted", "aborted"}}},
        {"invite status", &map_new_invite_status, {{"created", "created"}, {"accepted", "accepted"}}},
        {"device kind", &map_new_device_kind, {{"usb", "usbdevice"}, {"ser", "comport"}}},
        {"compression", &map_new_compression, {{"no", "no"}, {"lz4", "lz4"}, {"zlib", "zlib"}}},
        {"new proxy type", &map_new_proxy_type, {{"none", "none"}, {"http", "http"}, {"socks4", "socks4"}, {"socks5", "socks5"}}},
        {"old proxy type", &map_old_proxy_type, {{"none", "none"}, {"http", "http"}, {"socks4", "socks4"}, {"socks5", "socks5"}}},
    };
    for (const TableCase& c : cases)
        EXPECT_EQ(*c.table, c.expected) << c.name;
}

TEST(ValueTables, UnknownValuesAreNotInAnyTable)
{
    for (const ValueTable* table : {&map_new_node_status, &map_new_device_status, &map_new_connection_status,
                                    &map_new_invite_status, &map_new_device_kind, &map_new_compression,
                                    &map_new_proxy_type, &map_old_proxy_type}) {
        // "ONL" shows that case matters.
        for (const char* unknown : {"", "ONL", "bestspeed", "socks4a", "true", "null"})
            EXPECT_EQ(table->count(unknown), 0u) << unknown;
    }
}
