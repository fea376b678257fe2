/*
 * Converts an OpenSSL ASN.1 time into seconds since the epoch and, if wanted, its calendar fields.
 * The two encodings differ only in the width of the year, so that is read first and the remaining
 * fields share one path from the offset behind it. On failure neither output is written.
 */
#include "SSL/SSL.h"

#include <openssl/asn1.h>

#include <cstring>

namespace corvanti { namespace SSL {

namespace {

// The number of count digits at text + offset, or -1 when one of them is not a digit.
int Digits(const unsigned char* text, int offset, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = text[offset + i];
        if (c < '0' || c > '9')
            return -1;
        // For "24" the value goes from 0 to 2 to 24.
        value = value * 10 + (c - '0');
    }
    return value;
}

}

bool DecodeASN1Time(const ASN1_TIME* time, time_t& seconds, struct tm* broken)
{
    if (!time)
        return false;
    const int type = ASN1_STRING_type(time);
    const int length = ASN1_STRING_length(time);
    const unsigned char* text = ASN1_STRING_get0_data(time);
    if (!text)
        return false;

    struct tm t;
    std::memset(&t, 0, sizeof(t));
    int offset = 0;
    if (type == V_ASN1_GENERALIZEDTIME) {
        // "YYYYMMDDHHMMSSZ" has 15 characters; checking first keeps the fixed offsets below inside
        // the text.
        if (length < 15)
            return false;
        const int year = Digits(text, 0, 4);
        if (year < 0)
            return false;
        t.tm_year = year - 1900;
        offset = 4;
    } else if (type == V_ASN1_UTCTIME) {
        // "YYMMDDHHMMSSZ" has 13 characters.
        if (length < 13)
            return false;
        const int yy = Digits(text, 0, 2);
        if (yy < 0)
            return false;
        // RFC 5280: 50 to 99 are 19YY, 00 to 49 are 20YY.
        t.tm_year = (yy >= 50 ? 1900 + yy : 2000 + yy) - 1900;
        offset = 2;
    } else {
        return false;
    }

    const int month = Digits(text, offset, 2);
    const int day = Digits(text, offset + 2, 2);
    const int hour = Digits(text, offset + 4, 2);
    const int minute = Digits(text, offset + 6, 2);
    const int second = Digits(text, offset + 8, 2);
    // A -1 from Digits falls below each lower bound, so it is rejected here too. Second 60 admits
    // a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60)
        return false;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;

    // Copied before timegm, which may rewrite its argument; the weekday and day of the year
    // therefore stay 0 in the copy.
    if (broken)
        *broken = t;
    // Takes the fields as UTC, whatever the local time zone is.
    seconds = timegm(&t);
    return true;
}

} }
