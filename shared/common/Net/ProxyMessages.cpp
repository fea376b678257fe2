#include "Net/ProxyMessages.h"

#include "Core/Tools.h"

#include <cstring>

namespace corvanti { namespace Net { namespace ProxyMessages {

namespace {

void AppendPort(uint16_t port, Bytes& out)
{
    out.push_back(static_cast<uint8_t>(port >> 8));
    out.push_back(static_cast<uint8_t>(port & 0xFF));
}

}

bool PortNumber(const std::string& port, uint16_t& number)
{
    unsigned long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 0xFFFF)
            return false;
    }
    number = static_cast<uint16_t>(value);
    return true;
}

bool SOCKS4Request(const uint8_t ipv4[4], uint16_t port, const std::string& user, const std::string& host,
                   Bytes& out)
{
    if (user.find('\0') != std::string::npos || host.find('\0') != std::string::npos)
        return false;
    static const uint8_t kSOCKS4a[4] = {0, 0, 0, 1};
    const uint8_t* address = host.empty() ? ipv4 : kSOCKS4a;
    out.clear();
    out.push_back(0x04); // version
    out.push_back(0x01); // CONNECT
    AppendPort(port, out);
    out.insert(out.end(), address, address + 4);
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0x00);
    if (!host.empty()) {
        out.insert(out.end(), host.begin(), host.end());
        out.push_back(0x00);
    }
    return true;
}

const char* SOCKS4ReplyText(int code)
{
    switch (code) {
    case 0x5D:
        return "SOCKS4: request rejected because the client program and identd report different user-ids.";
    case 0x5C:
        return "SOCKS4: request rejected because SOCKS server cannot connect to identd on the client.";
    case 0x5B:
        return "SOCKS4: request rejected or failed.";
    default:
        return "SOCKS4: General Failure or Failed to connect destination server.";
    }
}

Bytes SOCKS5Greeting(bool auth)
{
    return Bytes{0x05, 0x01, static_cast<uint8_t>(auth ? 0x02 : 0x00)};
}

bool SOCKS5MethodAccepted(const uint8_t* reply, size_t size, uint8_t& method)
{
    if (size < 2 || reply[0] != 0x05 || (reply[1] != 0x00 && reply[1] != 0x02))
        return false;
    method = reply[1];
    return true;
}

bool SOCKS5AuthRequest(const std::string& user, const std::string& password, Bytes& out)
{
    if (user.size() > 255 || password.size() > 255)
        return false;
    out.clear();
    out.push_back(0x01); // sub-negotiation version
    out.push_back(static_cast<uint8_t>(user.size()));
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(static_cast<uint8_t>(password.size()));
    out.insert(out.end(), password.begin(), password.end());
    return true;
}

bool SOCKS5ConnectByName(const std::string& host, uint16_t port, Bytes& out)
{
    if (host.size() > 255)
        return false;
    out = Bytes{0x05, 0x01, 0x00, 0x03, static_cast<uint8_t>(host.size())};
    out.insert(out.end(), host.begin(), host.end());
    AppendPort(port, out);
    return true;
}

bool SOCKS5ConnectByAddress(const uint8_t* address, size_t size, uint16_t port, Bytes& out)
{
    if (size != 4 && size != 16)
        return false;
    out = Bytes{0x05, 0x01, 0x00, static_cast<uint8_t>(size == 4 ? 0x01 : 0x04)};
    out.insert(out.end(), address, address + size);
    AppendPort(port, out);
    return true;
}

const char* SOCKS5ReplyText(int code)
{
    switch (code) {
    case 0x01: return "SOCKS5: general SOCKS server failure.";
    case 0x02: return "SOCKS5: connection not allowed by ruleset.";
    case 0x03: return "SOCKS5: Network unreachable.";
    case 0x04: return "SOCKS5: Host unreachable.";
    case 0x05: return "SOCKS5: Connection refused.";
    case 0x06: return "SOCKS: TTL expired.";
    case 0x07: return "SOCKS5: Command not supported.";
    case 0x08: return "SOCKS5: Address type not supported.";
    case 0x09: return "SOCKS5: to X'FF' unassigned.";
    default: return "SOCKS5: General Failure or Failed to connect destination server.";
    }
}

int SOCKS5ReplyRemaining(const uint8_t* reply, size_t size)
{
    // VER REP RSV ATYP, the bound address, then two bytes of port.
    size_t total;
    if (size < 4) {
        total = 4;
    } else {
        switch (reply[3]) {
        case 0x01:
            total = 4 + 4 + 2;
            break;
        case 0x04:
            total = 4 + 16 + 2;
            break;
        case 0x03:
            total = size < 5 ? 5 : 5 + static_cast<size_t>(reply[4]) + 2;
            break;
        default:
            return -1;
        }
    }
    return size >= total ? 0 : static_cast<int>(total - size);
}

bool HTTPConnectRequest(const std::string& host, uint16_t port, bool auth, const std::string& user,
                        const std::string& password, std::string& out)
{
    if (host.empty())
        return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    out = "CONNECT ";
    if (host.find(':') != std::string::npos)
        out += "[" + host + "]";
    else
        out += host;
    out += ":" + std::to_string(port) + " HTTP/1.0\r\n";
    if (auth) {
        std::string credentials = user + ":" + password;
        std::string encoded;
        Core::Tools::Base64::Encode(std::vector<uint8_t>(credentials.begin(), credentials.end()), encoded);
        out += "Proxy-Authorization: Basic " + encoded + "\r\n";
    }
    out += "\r\n";
    return true;
}

size_t HTTPConnectReply::Feed(const char* data, size_t size)
{
    size_t taken = 0;
    while (m_state == Reading && taken < size) {
        if (m_text.size() >= kMaxSize) {
            m_state = TooLong;
            break;
        }
        char c = data[taken++];
        m_text.push_back(c);
        if (c != '\n')
            continue;
        // The header ends with an empty line; a bare LF line end is taken as well.
        size_t length = m_text.size() - m_lineStart;
        if (m_lineStart > 0 && (length == 1 || (length == 2 && m_text[m_lineStart] == '\r')))
            m_state = Complete;
        m_lineStart = m_text.size();
    }
    return taken;
}

bool HTTPConnectReply::Succeeded() const
{
    if (m_state != Complete)
        return false;
    size_t lineEnd = m_text.find("\r\n");
    size_t blank = m_text.find(' ');
    return blank != std::string::npos && blank < lineEnd && m_text.compare(blank + 1, 3, "200") == 0;
}

} } }
