/*
 * Compresses into a buffer of zlib's worst-case size, then cuts it to the length that compress2
 * wrote back into size.
 */
#include "ZlibCompressed.h"

#include <gtest/gtest.h>

std::string ZlibCompressed(const std::string& data, int level)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}
