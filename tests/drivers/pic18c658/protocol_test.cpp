// The frame codec and the board's end of the protocol, without any line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "drivers/pic18c658/protocol.h"
#include "sim/board/board_endpoint.h"
#include "tests/drivers/pic18c658/fake_board_model.h"

using namespace Pic18Protocol;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(uint8_t type, const Bytes& payload) {
  Bytes out;
  AppendFrame(out, type, payload.data(), payload.size());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Calls Next until it reports no more, so each call takes every frame completed by the bytes fed
// so far.
std::vector<TFrame> DecodeAll(TFrameDecoder& decoder) {
  std::vector<TFrame> frames;
  TFrame frame;
  while (decoder.Next(frame)) frames.push_back(frame);
  return frames;
}

// Payload is a fixed array; only its first Length bytes belong to the frame.
Bytes PayloadOf(const TFrame& frame) { return Bytes(frame.Payload.begin(), frame.Payload.begin() + frame.Length); }

}  // namespace

// The exchange printed in PROTOCOL.md, byte for byte: catches a changed polynomial,
// initial value or field order, and keeps the document true.
TEST(Pic18Protocol, DocumentedBytes) {
  const std::string check = "123456789";
  // The usual CRC check string; its expected value pins the polynomial and the initial value
  // together.
  EXPECT_EQ(Crc8(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xF4);
  // Request and reply types differ only in 0x80, so the first argument of MakeType sets the top
  // bit; each frame is 0xA5, the payload length, the type, the payload and the checksum.
  EXPECT_EQ(Frame(MakeType(false, 3, cmdReadRegisters), {0x6E, 0x01}), (Bytes{0xA5, 0x02, 0x32, 0x6E, 0x01, 0x3F}));
  EXPECT_EQ(Frame(MakeType(true, 3, cmdReadRegisters), {0x00, 0x80}), (Bytes{0xA5, 0x02, 0xB2, 0x00, 0x80, 0x99}));
  EXPECT_EQ(TextType(), 0x8F);
}

TEST(Pic18Protocol, DecoderFindsGoodFramesAmongNoise) {
  const Bytes good = Frame(MakeType(true, 1, cmdReadRegisters), {0, 1, 2, 3});
  const Bytes other = Frame(MakeType(true, 2, cmdText), {'h', 'i'});
  Bytes badCrc = good;
  badCrc.back() ^= 0x01;
  // Two sync bytes sit inside the payload, and they must not restart framing once the frame's
  // length has been read.
  Bytes syncInPayload = Frame(MakeType(true, 4, cmdReadRegisters), {0, kSync, kSync, 0x05});
  struct Case {
    const char* name;
    Bytes input;
    std::vector<Bytes> payloads;
    uint64_t malformed;
  };
  const Case cases[] = {
      {"clean frame", good, {{0, 1, 2, 3}}, 0},
      {"noise before and after", Concat({{0x00, 0xFF, 0x13}, good, {0x42}}), {{0, 1, 2, 3}}, 0},
      {"bad checksum", badCrc, {}, 1},
      {"damaged frame, then a good one", Concat({badCrc, other}), {{'h', 'i'}}, 1},
      {"impossible length", Concat({{kSync, 0xFF}, good}), {{0, 1, 2, 3}}, 1},
      {"command 0", Concat({Frame(0x80, {1}), good}), {{0, 1, 2, 3}}, 1},
      // A false start whose length swallows the real frame that follows it.
      {"real frame inside a false start", Concat({{kSync, 0x06}, good}), {{0, 1, 2, 3}}, 1},
      {"sync bytes inside the payload", syncInPayload, {{0, kSync, kSync, 0x05}}, 0},
      {"two frames back to back", Concat({good, other}), {{0, 1, 2, 3}, {'h', 'i'}}, 0},
      {"lone sync at the end", Concat({good, {kSync}}), {{0, 1, 2, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice, once fed whole and once a byte at a time with a drain after every
    // byte, and both must give the same frames and counts, so framing cannot depend on how reads
    // split the stream.
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(byteByByte ? "fed byte by byte" : "fed at once");
      TFrameDecoder decoder;
      std::vector<TFrame> frames;
      if (byteByByte) {
        for (uint8_t b : c.input) {
          decoder.Feed(&b, 1);
          for (const TFrame& f : DecodeAll(decoder)) frames.push_back(f);
        }
      } else {
        decoder.Feed(c.input.data(), c.input.size());
        frames = DecodeAll(decoder);
      }
      ASSERT_EQ(frames.size(), c.payloads.size());
      for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(PayloadOf(frames[i]), c.payloads[i]);
      // Each false start or bad checksum counts once as malformed, while a lone sync at the very
      // end is not counted, since later bytes could still complete it.
      EXPECT_EQ(decoder.Stats().Malformed, c.malformed);
      EXPECT_EQ(decoder.Stats().Frames, c.payloads.size());
    }
  }
}

// A header whose length promises more bytes than ever come must not hold the frames
// behind it once the line has gone quiet.
TEST(Pic18Protocol, ExpireGivesUpAHalfFrame) {
  const Bytes good = Frame(MakeType(true, 5, cmdPing), {0, 1, 0, 0x96, 0, 0});
  // The header promises 100 payload bytes, but only the ten bytes of the good frame follow, so the
  // decoder keeps waiting for the rest.
  const Bytes input = Concat({{kSync, 100, 0x01}, good});
  TFrameDecoder decoder;
  decoder.Feed(input.data(), input.size());
  TFrame frame;
  EXPECT_FALSE(decoder.Next(frame));
  EXPECT_TRUE(decoder.Partial());
  // Expire drops the half frame, counts it as malformed and scans again from the byte after its
  // sync, which finds the good frame the false header had swallowed.
  decoder.Expire();
  ASSERT_TRUE(decoder.Next(frame));
  EXPECT_EQ(frame.Type, MakeType(true, 5, cmdPing));
  EXPECT_FALSE(decoder.Partial());
  EXPECT_EQ(decoder.Stats().Malformed, 1u);
}

TEST(Pic18Protocol, CanFrameLayout) {
  TCanFrame frame;
  frame.Id = 0x1ABCDEF1;
  frame.Flags = 0x3;
  frame.Length = 3;
  frame.Data = {7, 8, 9, 0, 0, 0, 0, 0};
  uint8_t bytes[kCanFrameHeader + 8];
  ASSERT_EQ(EncodeCanFrame(frame, bytes), kCanFrameHeader + 3);
  // The id is stored least significant byte first, and the fifth byte carries the flags and the
  // length together (0x33 from flags 3 and length 3). Only the three used data bytes follow, so
  // these eight bytes are everything that was encoded.
  EXPECT_EQ((Bytes(bytes, bytes + 8)), (Bytes{0xF1, 0xDE, 0xBC, 0x1A, 0x33, 7, 8, 9}));
  TCanFrame back;
  ASSERT_TRUE(DecodeCanFrame(bytes, kCanFrameHeader + 3, back));
  EXPECT_EQ(back.Id, frame.Id);
  EXPECT_EQ(back.Flags, frame.Flags);
  EXPECT_EQ(back.Length, 3u);
  EXPECT_EQ(back.Data, frame.Data);

  struct Bad {
    const char* name;
    Bytes bytes;
  };
  // Decoding needs the exact size that the length implies, a length of at most 8, and bit 7 of
  // that byte clear.
  const Bad bad[] = {
      {"too short", {1, 2, 3, 4}},
      {"length 9", {1, 0, 0, 0, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"fewer data bytes than the length", {1, 0, 0, 0, 0x02, 1}},
      {"more data bytes than the length", {1, 0, 0, 0, 0x01, 1, 2}},
      {"bit 7 set", {1, 0, 0, 0, 0x80}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(DecodeCanFrame(b.bytes.data(), b.bytes.size(), back));
  }
}

TEST(Pic18Protocol, BaudRateCodes) {
  // The checked values fit 75 bit/s doubled at each code step, as code 10 gives 75 × 2^9 = 38400;
  // codes outside 1 to 20 give 0.
  EXPECT_EQ(picBaudRateOfCode(1), 75u);
  EXPECT_EQ(picBaudRateOfCode(10), 38400u);
  EXPECT_EQ(picBaudRateOfCode(11), 76800u);
  EXPECT_EQ(picBaudRateOfCode(20), 39321600u);
  EXPECT_EQ(picBaudRateOfCode(0), 0u);
  EXPECT_EQ(picBaudRateOfCode(21), 0u);
  EXPECT_EQ(picBaudRateOfCode(-1), 0u);
}

namespace {

// The model is declared first, so it is built before the endpoint constructed on it and destroyed
// after it. The time in now stays fixed unless a test moves it, which decides how old a remembered
// request looks.
struct TEndpointRig {
  CvTest::TFakeBoardModel model;
  TBoardEndpoint endpoint{model, 38400};
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();

  // Sends one request; returns the frames the board sent back.
  std::vector<TFrame> Request(const Bytes& frame) {
    endpoint.Receive(frame.data(), frame.size());
    Bytes out;
    while (endpoint.Step(now, out)) {
    }
    TFrameDecoder decoder;
    decoder.Feed(out.data(), out.size());
    return DecodeAll(decoder);
  }
  TFrame One(uint8_t seq, uint8_t command, const Bytes& payload) {
    const auto replies = Request(Frame(MakeType(false, seq, command), payload));
    EXPECT_EQ(replies.size(), 1u);
    // A missing reply yields an empty frame, so the caller's checks fail instead of indexing an
    // empty vector.
    return replies.empty() ? TFrame{} : replies[0];
  }
};

}  // namespace

TEST(Pic18BoardEndpoint, RefusesWhatItCannotDo) {
  struct Case {
    const char* name;
    uint8_t command;
    Bytes payload;
    uint8_t status;
  };
  // Reads take an address byte and a count: address 250 with count 6 ends at the last register and
  // is answered, while count 7 runs past it.
  const Case cases[] = {
      {"read inside the register file", cmdReadRegisters, {250, 6}, stOk},
      {"read past the register file", cmdReadRegisters, {250, 7}, stBadAddress},
      {"read of 0 bytes", cmdReadRegisters, {0, 0}, stBadLength},
      {"read of more than a frame carries", cmdReadRegisters, {0, 129}, stBadLength},
      {"read with a short request", cmdReadRegisters, {0}, stBadLength},
      {"write past the register file", cmdWriteRegisters, {255, 1, 2}, stBadAddress},
      {"write without data", cmdWriteRegisters, {3}, stBadLength},
      {"ping with a payload", cmdPing, {1}, stBadLength},
      {"reset with a payload", cmdResetBoard, {1}, stBadLength},
      {"receive buffer 2", cmdCanRead, {2}, stBadArgument},
      {"frame of length 9", cmdCanWrite, {1, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, stBadLength},
      {"baud-rate code 0", cmdSetBaudRate, {0}, stBadArgument},
      {"baud-rate code 21", cmdSetBaudRate, {21}, stBadArgument},
      {"command 0xE", 0xE, {}, stUnknownCommand},
  };
  TEndpointRig rig;
  uint8_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFrame reply = rig.One(seq, c.command, c.payload);
    // The reply keeps the request's sequence number and command and adds the reply flag, even for
    // an unknown command.
    EXPECT_EQ(reply.Type, MakeType(true, seq, c.command));
    ASSERT_GE(reply.Length, 1);
    EXPECT_EQ(reply.Payload[0], c.status);
    // Sequence numbers wrap from 7 back to 0, so each request differs from the one before it and
    // none is taken for a retransmission.
    seq = (seq + 1) & 7;
  }
  // Every write request in the table is refused, and register 255 keeps its start value, so none
  // of them reached the model.
  EXPECT_EQ(rig.model.Writes(), 0) << "a refused write touched the registers";
  EXPECT_EQ(rig.model.Register(255), 255 ^ 0x5A);
}

TEST(Pic18BoardEndpoint, ReadsAndWritesBlocks) {
  TEndpointRig rig;
  const TFrame written = rig.One(0, cmdWriteRegisters, {100, 1, 2, 3});
  EXPECT_EQ(PayloadOf(written), (Bytes{stOk}));
  const TFrame read = rig.One(1, cmdReadRegisters, {99, 5});
  // The reply is the status followed by the data: registers 99 and 103 keep their start values,
  // which shows the write covered only 100 to 102.
  EXPECT_EQ(PayloadOf(read), (Bytes{stOk, 99 ^ 0x5A, 1, 2, 3, 103 ^ 0x5A}));
}

// A retransmitted request (same sequence number, same payload) must be answered with the
// same reply without taking a second frame out of the buffer.
TEST(Pic18BoardEndpoint, RetransmissionIsNotCarriedOutTwice) {
  TEndpointRig rig;
  const uint8_t one[8] = {1}, two[8] = {2};
  rig.model.CanWrite(0x100, 0, 1, one);
  rig.model.CanWrite(0x200, 0, 1, two);

  // Two frames wait in the fake's loopback queue, and this read takes the one with id 0x100.
  const TFrame first = rig.One(3, cmdCanRead, {0});
  const TFrame again = rig.One(3, cmdCanRead, {0});
  EXPECT_EQ(PayloadOf(first), PayloadOf(again));
  // The repeat is answered from the kept reply, so the frame with id 0x200 is still queued.
  EXPECT_EQ(rig.model.FramesWaiting(), 1u);
  EXPECT_EQ(rig.endpoint.Stats().Duplicates, 1u);

  const TFrame next = rig.One(4, cmdCanRead, {0});
  TCanFrame frame;
  // After the status byte, the reply carries the encoded CAN frame.
  ASSERT_TRUE(DecodeCanFrame(&next.Payload[1], next.Length - 1u, frame));
  EXPECT_EQ(frame.Id, 0x200u);

  // Long after, the same bytes are a new request.
  rig.now += std::chrono::seconds(5);
  const TFrame late = rig.One(4, cmdCanRead, {0});
  // Five seconds later the repeat counts as a new request, and buffer 0 is empty because the
  // earlier read took its last frame.
  EXPECT_EQ(late.Payload[0], stEmpty);
}

// Frames that are not requests get no reply: the board's own echoed, and TEXT frames
// towards the board, whose reply would carry the text TYPE and pass for board text.
TEST(Pic18BoardEndpoint, IgnoresFramesThatAreNotRequests) {
  const struct {
    const char* name;
    Bytes frame;
  } cases[] = {
      {"its own frame echoed", Frame(MakeType(true, 0, cmdReadRegisters), {0, 1})},
      {"text with sequence number 6", {0xA5, 0x03, 0x6F, 0x80, 0xE1, 0x5A, 0xFD}},
      {"text with sequence number 0", Frame(MakeType(false, 0, cmdText), {'x'})},
  };
  TEndpointRig rig;
  uint64_t ignored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(rig.Request(c.frame).empty());
    // Each ignored frame raises the Ignored count by one and produces no bytes at all.
    EXPECT_EQ(rig.endpoint.Stats().Ignored, ++ignored);
  }
  EXPECT_EQ(rig.endpoint.Stats().Requests, 0u);
  // The line stays in step: the next request is answered.
  EXPECT_EQ(rig.One(7, cmdPing, {}).Payload[0], stOk);
}

TEST(Pic18BoardEndpoint, RateChangeWaitsForItsReply) {
  TEndpointRig rig;
  const TFrame reply = rig.One(0, cmdSetBaudRate, {11});
  // The reply still goes out at the old rate; the new rate is only held as pending until
  // ApplyPendingRate is called.
  EXPECT_EQ(reply.Payload[0], stOk);
  EXPECT_EQ(rig.endpoint.LineRate(), 38400u);
  EXPECT_EQ(rig.endpoint.PendingRate(), 76800u);
  rig.endpoint.ApplyPendingRate();
  const TFrame ping = rig.One(1, cmdPing, {});
  // A ping reply has six payload bytes: the status, the protocol version and the line rate in four
  // bytes.
  ASSERT_EQ(ping.Length, 6);
  EXPECT_EQ(ping.Payload[1], kProtocolVersion);
  EXPECT_EQ(GetU32(&ping.Payload[2]), 76800u);
}

TEST(Pic18BoardEndpoint, TextTravelsInChunks) {
  TEndpointRig rig;
  std::string text;
  // The letters repeat through the alphabet, so a chunk that is lost, repeated or reordered
  // changes the joined text.
  for (int i = 0; i < 150; ++i) text += static_cast<char>('a' + i % 26);
  rig.model.QueueText(text);
  Bytes out;
  rig.endpoint.CollectText(out);
  TFrameDecoder decoder;
  decoder.Feed(out.data(), out.size());
  std::string joined;
  size_t frames = 0;
  for (const TFrame& f : DecodeAll(decoder)) {
    EXPECT_EQ(f.Type, TextType());
    EXPECT_LE(f.Length, kMaxTextChunk);
    joined.append(f.Payload.begin(), f.Payload.begin() + f.Length);
    ++frames;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(frames, 3u);
}
