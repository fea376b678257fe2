// Our codec against an independent implementation: Debian's python3-cbor2.
#include "CborTestHelpers.h"

#include "JSON/CborEncoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

using codec_test::Describe;
using codec_test::DecodeHex;
using codec_test::EncodeHex;

namespace {

const char* const kPython = "/usr/bin/python3";
const std::string kPeer = std::string(CORVANTI_TEST_SOURCE_DIR) + "/JSON/cbor2_peer.py";

// Runs the peer with one argument, feeding it input, and returns what it wrote.
bool RunPeer(const char* mode, const std::string& input, std::string& output)
{
    // mkstemp writes the chosen name over the X's, so the path must be a writable array and not a
    // pointer to a literal.
    char inputPath[] = "/tmp/cbor2_peer_input_XXXXXX";
    const int inputFd = mkstemp(inputPath);
    if (inputFd < 0)
        return false;
    // Once unlinked, the file lives only as long as its descriptors, so each return below needs no
    // more than a close. A file is used for input instead of a second pipe because parent and
    // child could otherwise block, each waiting for the other to drain a full pipe.
    unlink(inputPath);
    // The child shares this file offset, so without the rewind it would start at the end and read
    // nothing. A short write counts as failure.
    if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(inputFd, 0, SEEK_SET) != 0) {
        close(inputFd);
        return false;
    }
    int pipeFds[2];
    // The close-on-exec flag drops both original pipe ends when Python starts; the copy that dup2
    // makes on descriptor 1 does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(inputFd);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inputFd, 0);
        dup2(pipeFds[1], 1);
        execl(kPython, kPython, kPeer.c_str(), mode, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit avoids flushing stdio buffers copied from the parent,
        // and 127 makes the parent report failure.
        _exit(127);
    }
    close(inputFd);
    // While the parent holds a write end, read can never see end of file, so this close must come
    // before the loop.
    close(pipeFds[1]);
    char buffer[65536];
    ssize_t n;
    // The pipe is drained before waitpid: a peer with more output than the pipe holds would block
    // and never exit. If fork failed, no writer is left and the loop ends at once.
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // The pid is tested first because waitpid(-1) would wait for any child of the test process.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Blank lines stay as empty entries, so positions still match the input, while a final newline
// adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value object(Json::objectValue);
    for (const auto& member : members)
        object[member.first] = member.second;
    return object;
}

Json::Value Array(std::initializer_list<Json::Value> elements)
{
    Json::Value array(Json::arrayValue);
    for (const auto& element : elements)
        array.append(element);
    return array;
}

std::vector<Json::Value> OurValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    // Most numbers sit where the encoding changes form: 23 still fits in the initial byte and 24
    // needs one more, while -2147483649 is one below the 32-bit signed range. The text of 70000
    // bytes is past 65535 and needs a four-byte length.
    std::vector<Json::Value> values = {
        Json::Value(),
        Json::Value(true),
        Json::Value(false),
        Json::Value(0),
        Json::Value(23),
        Json::Value(24),
        Json::Value(Json::UInt64(4294967296ULL)),
        Json::Value(std::numeric_limits<Json::UInt64>::max()),
        Json::Value(std::numeric_limits<Json::Int64>::max()),
        Json::Value(std::numeric_limits<Json::Int64>::min()),
        Json::Value(-1),
        Json::Value(-25),
        Json::Value(Json::Int64(-2147483649LL)),
        Json::Value(0.1),
        Json::Value(-0.0),
        Json::Value(1.5),
        Json::Value(5e-324),
        Json::Value(std::numeric_limits<double>::max()),
        Json::Value(inf),
        Json::Value(-inf),
        Json::Value(std::nan("")),
        Json::Value(""),
        Json::Value("IETF"),
        Json::Value("\xc3\xbc\xe6\xb0\xb4\xf0\x90\x85\x91"),
        Json::Value(std::string("nul\0inside", 10)),
        Json::Value(std::string(70000, 'w')),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
        Array({Json::Value(1), Array({Json::Value(2), Json::Value(3)}), Json::Value("x")}),
        Object({{"b", Json::Value(1)}, {"a", Array({})}, {"", Object({})}}),
    };
    // A message of the shape the local service sends.
    Json::Value devices(Json::arrayValue);
    // Mixes kinds in one element: speed stays a real even at 0.0, and conn is an object for i = 0,
    // 4, 8 and so on, otherwise null.
    for (int i = 0; i < 50; ++i) {
        devices.append(Object({{"devid", Json::Value("dev-" + std::to_string(i))},
                               {"name", Json::Value("USB device \xe2\x84\x96" + std::to_string(i))},
                               {"st", Json::Value(i % 3)},
                               {"shared", Json::Value(i % 2 == 0)},
                               {"speed", Json::Value(480.5 * i)},
                               {"conn", i % 4 ? Json::Value() : Object({{"cid", Json::Value(i)}})}}));
    }
    values.push_back(Object({{"cmd", Json::Value("notify_list_devs")},
                             {"tag", Json::Value("tag17")},
                             {"nodes", Array({Object({{"nid", Json::Value("n1")}, {"devs", devices}})})}}));
    Json::Value array(Json::arrayValue);
    // 70000 elements put the count itself past the two-byte form.
    for (int i = 0; i < 70000; ++i)
        array.append(Json::Value(i));
    values.push_back(array);
    return values;
}

TEST(Cbor2CrossCheck, Cbor2DecodesWhatWeEncode)
{
    const std::vector<Json::Value> values = OurValues();
    std::string input;
    for (const auto& value : values)
        input += EncodeHex(value) + "\n";
    std::string output;
    ASSERT_TRUE(RunPeer("decode", input, output)) << output;
    const std::vector<std::string> lines = Lines(output);
    // Values and answers are paired by position alone, so the counts must agree before lines[i] is
    // read.
    ASSERT_EQ(lines.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(lines[i], Describe(values[i])) << "value " << i;
}

TEST(Cbor2CrossCheck, WeDecodeWhatCbor2EncodesAndRefuseWhatWeDoNotSupport)
{
    std::string output;
    ASSERT_TRUE(RunPeer("encode", "", output)) << output;
    size_t accepted = 0;
    size_t rejected = 0;
    for (const std::string& line : Lines(output)) {
        std::istringstream fields(line);
        std::string verdict, hex;
        fields >> verdict >> hex;
        std::string expected;
        // The rest of the line is taken whole because an error has spaces in it: after "reject
        // f93c00" comes "unsupported type". For an accepted item the same field holds the text
        // that Describe must give.
        std::getline(fields >> std::ws, expected);
        Json::Value value;
        const std::string error = DecodeHex(hex, value);
        if (verdict == "ok") {
            ++accepted;
            ASSERT_EQ(error, "") << hex;
            EXPECT_EQ(Describe(value), expected) << hex;
            // cbor2 writes definite lengths in their shortest heads and 64-bit floats, as
            // we do; only the order of map keys may differ.
            if (!value.isObject()) {
                EXPECT_EQ(EncodeHex(value).size(), hex.size()) << hex;
            }
        } else {
            ++rejected;
            // A verdict that is neither "ok" nor "reject" fails here instead of passing as a
            // refusal.
            EXPECT_EQ(verdict, "reject");
            EXPECT_EQ(error, expected) << hex;
        }
    }
    // With empty output the loop would check nothing and pass; these floors demand a real number
    // of cases of both sorts.
    EXPECT_GT(accepted, 500u);
    EXPECT_GT(rejected, 20u);
}

}
