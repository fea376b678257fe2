/*
 * Checks how DecodeASN1Time turns an ASN.1 time string into a time_t and, on request, a struct tm.
 * MakeTime wraps any text in an ASN1_STRING of any type, so malformed input reaches the decoder
 * too. Outputs start with marker values, which shows that a refused input leaves them untouched.
 */
#include "SSL/SSL.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstring>
#include <memory>

using corvanti::SSL::DecodeASN1Time;

namespace {

struct TimeCase
{
    int type;
    const char* text;
    bool readable;
    // Seconds since 1970, unused when readable is false. 2147483648 is one more than a signed
    // 32-bit number holds, hence long long.
    long long seconds;
};

std::unique_ptr<ASN1_STRING, decltype(&ASN1_STRING_free)> MakeTime(int type, const char* text)
{
    std::unique_ptr<ASN1_STRING, decltype(&ASN1_STRING_free)> time(ASN1_STRING_type_new(type), ASN1_STRING_free);
    // Copies the bytes without checking their syntax, which is what lets month 13 be built.
    ASN1_STRING_set(time.get(), text, static_cast<int>(std::strlen(text)));
    return time;
}

const TimeCase kTimes[] = {
    { V_ASN1_UTCTIME, "491231235959Z", true, 2524607999LL },      // YY 49 is 2049
    { V_ASN1_UTCTIME, "500101000000Z", true, -631152000LL },      // YY 50 is 1950
    { V_ASN1_UTCTIME, "000101000000+0100", true, 946684800LL },   // the zone is ignored
    { V_ASN1_GENERALIZEDTIME, "20380119031408Z", true, 2147483648LL },
    { V_ASN1_GENERALIZEDTIME, "20000101000000.123Z", true, 946684800LL }, // fractions ignored
    { V_ASN1_UTCTIME, "4912312359Z", false, 0 },           // shorter than 13
    { V_ASN1_GENERALIZEDTIME, "204912312359Z", false, 0 }, // shorter than 15
    { V_ASN1_UTCTIME, "49123123595XZ", false, 0 },         // not a digit
    { V_ASN1_UTCTIME, "491331235959Z", false, 0 },         // month 13
    { V_ASN1_UTCTIME, "490001235959Z", false, 0 },         // month 0
    { V_ASN1_OCTET_STRING, "491231235959Z", false, 0 },    // not a time
};

}

TEST(ASN1Time, DecodesTheTableOfTimes)
{
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.text);
        auto time = MakeTime(c.type, c.text);
        time_t seconds = 12345;
        EXPECT_EQ(c.readable, DecodeASN1Time(time.get(), seconds));
        EXPECT_EQ(c.readable ? c.seconds : 12345, static_cast<long long>(seconds));
    }
}

TEST(ASN1Time, FillsTheBrokenDownTime)
{
    auto time = MakeTime(V_ASN1_UTCTIME, "491231235959Z");
    struct tm broken;
    // Fills the fields with -1, so one the decoder forgets shows up.
    std::memset(&broken, 0xff, sizeof(broken));
    time_t seconds = 0;
    ASSERT_TRUE(DecodeASN1Time(time.get(), seconds, &broken));
    // tm_year counts from 1900 and tm_mon from 0: 2049 gives 149, December 11.
    EXPECT_EQ(149, broken.tm_year);
    EXPECT_EQ(11, broken.tm_mon);
    EXPECT_EQ(31, broken.tm_mday);
    EXPECT_EQ(23, broken.tm_hour);
    EXPECT_EQ(59, broken.tm_min);
    EXPECT_EQ(59, broken.tm_sec);
}

TEST(ASN1Time, NullIsNotRead)
{
    time_t seconds = 7;
    EXPECT_FALSE(DecodeASN1Time(nullptr, seconds));
    EXPECT_EQ(7, seconds);
}
