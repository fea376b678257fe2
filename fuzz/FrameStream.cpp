// The bytes that come out of the TLS layer, read frame by frame as the message connection reads
// them (length word, the length cap, keep-alives, the body by its format byte) and decoded by the
// message decoders, all on one thread and without a connection, so that a run reaches many
// inputs per second. FrameReader drives the same bytes through a whole connection.
#include "FuzzChecks.h"

#include "Core/Logging.h"
#include "JSON/FrameCodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using corvanti::JSON::FrameCodec;

// Small enough that a seed can hold a frame at the cap; the connection takes its cap the same way.
constexpr uint32_t kMaxFrameLength = 16384;

// Our own frame of a decoded message reads back as the same message.
void CheckFrameRoundTrip(const Json::Value& message)
{
    if (fuzz_checks::Depth(message) > cbor::Decoder::kMaxDepth)
        return;
    std::vector<uint8_t> frame;
    fuzz_checks::Require(FrameCodec::Encode(message, frame), "a decoded message did not encode");
    fuzz_checks::Require(frame.size() > FrameCodec::HeaderSize, "a frame without a body");
    const uint32_t length = FrameCodec::ReadLength(reinterpret_cast<const char*>(frame.data()));
    fuzz_checks::Require(length == frame.size() - FrameCodec::HeaderSize, "the length word");
    fuzz_checks::Require(frame[FrameCodec::HeaderSize] == FrameCodec::FormatZbor || frame.size() < FrameCodec::CompressFrom,
                         "a large frame went out uncompressed");
    Json::Value back;
    fuzz_checks::Require(FrameCodec::Decode(reinterpret_cast<const char*>(frame.data()) + FrameCodec::HeaderSize, length,
                                            back) == FrameCodec::Decoded::Value,
                         "our own frame did not decode");
    std::vector<uint8_t> again;
    FrameCodec::Encode(back, again);
    fuzz_checks::Require(again == frame, "frame(decode(frame(m))) differs from frame(m)");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No writers: the decoders' error lines are formatted and go nowhere.
    corvanti::Core::Logging::SetLevel(3, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* at = reinterpret_cast<const char*>(data);
    const char* end = at + size;
    // As the connection reads: a short header or body ends the link; a length past the cap, or
    // a compressed body that inflates past the decoder's bound, drops it.
    while (static_cast<size_t>(end - at) >= FrameCodec::HeaderSize) {
        const uint32_t length = FrameCodec::ReadLength(at);
        at += FrameCodec::HeaderSize;
        if (length > kMaxFrameLength)
            break;
        if (length == 0)
            continue;  // a keep-alive
        if (static_cast<size_t>(end - at) < length)
            break;
        Json::Value message;
        const FrameCodec::Decoded decoded = FrameCodec::Decode(at, length, message);
        at += length;
        if (decoded == FrameCodec::Decoded::TooLarge)
            break;
        // The connection logs a message masked; its CBOR and text round trips are the decoder
        // targets' (CborDecode, JsonDecode), the frame's is checked here.
        fuzz_checks::CheckMasking(message);
        CheckFrameRoundTrip(message);
    }
    return 0;
}
