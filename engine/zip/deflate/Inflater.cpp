/*
 * Decodes a Deflate stream one block at a time. Run reads each block header, sends the block to
 * the stored, fixed or dynamic decoder, and turns an early end of input into a cut result or
 * damage. Input goes through a 64-bit bit buffer that is refilled from in_. Output collects in
 * out_, whose first kHistory bytes hold the history for matches. FlushOutput checks the total
 * against maxOutput, hands the bytes to the sink and slides the history down. InflateCodes hands
 * over to InflateCodesFast whenever 8 input bytes are unread. The output buffer is taken from a
 * per-thread spare and given back in the destructor.
 */
#include "engine/zip/deflate/Inflater.h"

#include <algorithm>
#include <cstring>

#include "engine/zip/deflate/DeflateFormat.h"
#include "engine/zip/deflate/SpareBuffer.h"

namespace codec {

namespace {

// Length symbols 257..287; 286 and 287 must not occur.
struct LengthTables {
    // The tables cover length symbols 257..287, indexed by symbol - 257. Entries 29 and 30 carry
    // op 99, so symbols 286 and 287 decode as invalid.
    uint16_t base[31];
    uint8_t extra[31];
    LengthTables() {
        for (int i = 0; i < kLengthCodes; ++i) {
            base[i] = kLengthBase[i];
            extra[i] = kLengthExtra[i];
        }
        base[29] = base[30] = 0;
        extra[29] = extra[30] = kOpInvalid;
    }
};
// A function-local static is built once, on first use.
const LengthTables& lengthTables() {
    static const LengthTables t;
    return t;
}

struct FixedTables {
    DecodeTable litLen;
    DecodeTable dist;
    FixedTables() {
        // All 288 fixed lengths are given. Root width 7 equals the shortest fixed code, so the 8-
        // and 9-bit codes go into sub-tables.
        uint8_t lens[kFixedLitLenCodes];
        for (int n = 0; n < kFixedLitLenCodes; ++n) lens[n] = static_cast<uint8_t>(FixedLitLenLength(n));
        BuildDecodeTable(lens, kFixedLitLenCodes, kLiterals + 1, lengthTables().base, lengthTables().extra, 7,
                         litLen);
        uint8_t dlens[kDistanceCodes];
        // Thirty 5-bit codes leave two of the 32 unused, so this build reports an incomplete code.
        // Its result is not checked here, and the unused indexes stay invalid.
        std::memset(dlens, kFixedDistanceLength, sizeof dlens);
        BuildDecodeTable(dlens, kDistanceCodes, 0, kDistanceBase, kDistanceExtra, 5, dist);
    }
};
const FixedTables& fixedTables() {
    static const FixedTables t;
    return t;
}

}  // namespace

namespace {

// Copies a match to dst from distance bytes back; may write up to 7 bytes
// past its end (the output area has slack for that). History before the
// first byte is the zeroed start of the buffer.
inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    // From distance 8 on, each 8-byte chunk reads only bytes that are already final, and
    // overlapping runs still repeat chunk by chunk. For distance 1 the byte is repeated. Short
    // distances go byte by byte, so each byte can read the ones just written: "abc" at distance 3
    // with length 7 gives "abcabca".
    if (distance >= 8) {
        for (uint32_t k = 0; k < length; k += 8) std::memcpy(dst + k, src + k, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (uint32_t k = 0; k < length; ++k) dst[k] = src[k];
    }
}

// Room for the declared output (a small item needs no large buffer), at most kOutArea.
size_t AreaFor(uint64_t maxOutput, size_t most) {
    // Rounds up to a multiple of 4096 within [4096, most]. For example, 5000 gives 8192 and 0
    // gives 4096.
    const uint64_t want = (maxOutput + 4095) & ~uint64_t(4095);
    return want < 4096 ? 4096 : want > most ? most : static_cast<size_t>(want);
}

// Lets consecutive inflaters on one thread reuse a buffer: TakeBuffer takes it and the destructor
// gives it back.
thread_local std::unique_ptr<uint8_t[]> spareBuffer;

}  // namespace

// The size is the history plus the largest output area plus slack for CopyMatch's overrun.
std::unique_ptr<uint8_t[]> Inflater::TakeBuffer() { return TakeSpare(spareBuffer, kHistory + kOutArea + kSlack); }

Inflater::Inflater(ByteSource& source, ByteSink& sink, uint64_t maxOutput)
    : source_(source), sink_(sink), maxOutput_(maxOutput),
      outEnd_(kHistory + AreaFor(maxOutput, kOutArea)),
      out_(TakeBuffer()) {
    // Matches that reach before the first byte read these zeros.
    std::memset(out_.get(), 0, kHistory);
}

Inflater::~Inflater() {
    GiveBack(spareBuffer, out_);
}

void Inflater::Bad() { throw DataError(DataError::BadBlock, "bad deflate block"); }

bool Inflater::FetchInput() {
    // Once Read has returned 0 it is not called again.
    if (sourceDone_) return false;
    size_t n = source_.Read(in_, kInSize);
    if (n == 0) {
        sourceDone_ = true;
        return false;
    }
    inPos_ = 0;
    inLen_ = n;
    return true;
}

// Past the end of the input, zero bytes are added and counted as padding,
// so a decode that reaches into them is seen (CheckInput) and not taken as data.
void Inflater::RefillSlow() {
    // Loads whole bytes above the held bits until more than 56 are held. Raising count_ without
    // OR-ing in a byte acts as a zero byte, and pad_ records it.
    while (count_ <= 56) {
        if (inPos_ == inLen_ && !FetchInput()) {
            count_ += 8;
            pad_ += 8;
            continue;
        }
        bits_ |= static_cast<uint64_t>(in_[inPos_++]) << count_;
        count_ += 8;
    }
}

void Inflater::FlushOutput(bool keepHistory) {
    const size_t n = outPos_ - flushFrom_;
    if (n == 0) return;
    // The limit is checked before any byte goes out, so the sink never gets more than maxOutput in
    // total.
    if (total_ + n > maxOutput_)
        throw DataError(DataError::OutputTooLarge, "inflated data exceeds its declared size");
    const uint8_t* p = out_.get() + flushFrom_;
    for (size_t done = 0; done < n;) {
        // Each Write gets at most 32768 bytes.
        size_t piece = std::min<size_t>(n - done, 32768);
        sink_.Write(p + done, piece);
        done += piece;
    }
    total_ += n;
    // At the end of the stream the bytes are only marked as handed over. Otherwise the kHistory
    // bytes before outPos_ move to the front and writing resumes after them.
    if (!keepHistory) {
        flushFrom_ = outPos_;
        return;
    }
    // Keep the last 32 KiB as history for later matches.
    std::memmove(out_.get(), out_.get() + outPos_ - kHistory, kHistory);
    outPos_ = flushFrom_ = kHistory;
}

uint32_t Inflater::DecodeSymbol(const DecodeTable& t) {
    if (count_ < 32) Refill();
    const uint32_t* tab = t.entries.data();
    // The low rootBits select the root entry. A sub-table entry drops the root bits and indexes
    // its table by the next op - 16 bits.
    uint32_t e = tab[bits_ & ((1u << t.rootBits) - 1)];
    uint32_t op = EntryOp(e);
    if (op > kOpSubTable && op < kOpInvalid) {
        Take(static_cast<int>(EntryBits(e)));
        e = tab[EntryValue(e) + (bits_ & ((1u << (op - kOpSubTable)) - 1))];
        op = EntryOp(e);
    }
    Take(static_cast<int>(EntryBits(e)));
    // The padding check comes after the bits are taken, so a symbol decoded from padding is caught
    // before its value is used.
    CheckInput();
    if (op == kOpInvalid) Bad();
    return e;
}

InflateResult Inflater::Run() {
    bool finalBlock = false;
    bool cut = false;
    try {
        do {
            // Each header is one final-block bit, then two type bits; type 3 is damage.
            finalBlock = Need(1) != 0;
            const uint32_t type = Need(2);
            switch (type) {
                case kStoredBlock: InflateStored(); break;
                case kFixedBlock: InflateCodes(fixedTables().litLen, fixedTables().dist); break;
                case kDynamicBlock: InflateDynamic(); break;
                default: Bad();
            }
        } while (!finalBlock);
    } catch (const Truncated&) {
        // The input ended early: inside the final block what was decoded
        // stands and the caller judges it; elsewhere it is damage.
        if (!finalBlock) Bad();
        cut = true;
    }
    // The remainder is flushed in the cut case too, so written counts every decoded byte.
    FlushOutput(false);
    return {total_, cut};
}

InflateResult InflateStream(ByteSource& source, ByteSink& sink, uint64_t maxOutput) {
    Inflater inflater(source, sink, maxOutput);
    return inflater.Run();
}

void Inflater::InflateStored() {
    // Refills add whole bytes, so count_ & 7 is what is left of the current byte. Dropping it
    // aligns to the byte boundary that stored data starts on.
    const int drop = count_ & 7;
    Take(drop);
    CheckInput();
    const uint32_t len = Need(16);
    const uint32_t nlen = Need(16);
    // NLEN must be the one's complement of LEN. For example, LEN 0x0005 needs NLEN 0xFFFA.
    if (nlen != (~len & 0xFFFF)) Bad();
    uint32_t left = len;
    uint8_t* out = out_.get();
    // Whole bytes already in the bit buffer come first. Fewer than 8 real bits means the input
    // ended inside the block.
    while (left > 0 && count_ > 0) {
        if (count_ - pad_ < 8) throw Truncated();
        if (outPos_ >= outEnd_) FlushOutput();
        out[outPos_++] = static_cast<uint8_t>(Take(8));
        --left;
    }
    if (left == 0) return;
    // The bit buffer is now empty, so the rest is copied in runs limited by the bytes left, the
    // input buffer and the output room.
    bits_ = 0;  // drop bits loaded ahead; the rest comes straight from the input
    while (left > 0) {
        if (inPos_ == inLen_ && !FetchInput()) throw Truncated();
        if (outPos_ >= outEnd_) FlushOutput();
        size_t n = std::min<size_t>({left, inLen_ - inPos_, outEnd_ - outPos_});
        std::memcpy(out + outPos_, in_ + inPos_, n);
        outPos_ += n;
        inPos_ += n;
        left -= static_cast<uint32_t>(n);
    }
}

void Inflater::InflateDynamic() {
    // The maximums are 286 literal/length codes and 30 distance codes, though the 5-bit fields
    // allow 288 and 32.
    const int nlit = static_cast<int>(Need(5)) + 257;
    const int ndist = static_cast<int>(Need(5)) + 1;
    const int ncode = static_cast<int>(Need(4)) + 4;
    if (nlit > kLitLenCodes || ndist > kDistanceCodes) Bad();

    uint8_t codeLens[kCodeLengthCodes] = {};
    // Lengths arrive in kCodeLengthOrder; lengths that are not sent stay 0. An incomplete
    // code-length code is rejected as well.
    for (int i = 0; i < ncode; ++i) codeLens[kCodeLengthOrder[i]] = static_cast<uint8_t>(Need(3));
    DecodeTable codeTable;
    if (BuildDecodeTable(codeLens, kCodeLengthCodes, kCodeLengthCodes, nullptr, nullptr, 7, codeTable) != kComplete)
        Bad();

    uint8_t lens[kLitLenCodes + kDistanceCodes];
    const int total = nlit + ndist;
    int i = 0;
    uint8_t last = 0;
    while (i < total) {
        // Both codes' lengths fill one array, so a repeat may cross from the literal/length
        // lengths into the distance lengths. After a run of zeros, last is 0, so a following 16
        // repeats zeros.
        const uint32_t sym = EntryValue(DecodeSymbol(codeTable));
        int repeat;
        uint8_t value;
        if (sym < 16) {
            lens[i++] = last = static_cast<uint8_t>(sym);
            continue;
        } else if (sym == kRepeatPrevious) {
            repeat = 3 + static_cast<int>(Need(2));
            value = last;
        } else if (sym == kRepeatZero3) {
            repeat = 3 + static_cast<int>(Need(3));
            value = last = 0;
        } else {
            repeat = 11 + static_cast<int>(Need(7));
            value = last = 0;
        }
        // A run that goes past the declared lengths is damage.
        if (i + repeat > total) Bad();
        std::memset(lens + i, value, static_cast<size_t>(repeat));
        i += repeat;
    }

    // Both codes must be complete to be accepted.
    if (BuildDecodeTable(lens, nlit, kLiterals + 1, lengthTables().base, lengthTables().extra, 11, litTable_) !=
            kComplete ||
        BuildDecodeTable(lens + nlit, ndist, 0, kDistanceBase, kDistanceExtra, 8, distTable_) != kComplete)
        Bad();
    InflateCodes(litTable_, distTable_);
}

// The bulk of a block: while the input buffer holds a whole word and the
// output area has room, decode with the state in locals (a store through the
// output pointer would otherwise make the compiler reload every member).
// No padding can be held here, so the input checks are not needed. True at
// the end of the block.
bool Inflater::InflateCodesFast(const DecodeTable& litLen, const DecodeTable& dist) {
    const uint32_t* lit = litLen.entries.data();
    const uint64_t litMask = (uint64_t(1) << litLen.rootBits) - 1;
    const uint32_t* dis = dist.entries.data();
    const uint64_t distMask = (uint64_t(1) << dist.rootBits) - 1;
    uint8_t* const out = out_.get();
    const uint8_t* const in = in_;
    // inLast is the last position from which a whole 8-byte word can be read.
    const size_t inLast = inLen_ - 8;   // the caller made sure inLen_ >= inPos_ + 8
    const size_t outEnd = outEnd_;
    uint64_t bits = bits_;
    int count = count_;
    size_t inPos = inPos_;
    size_t outPos = outPos_;
    bool end = false;
    bool bad = false;
    while (inPos <= inLast && outPos < outEnd) {
        // The word is OR-ed in above the held bits, and inPos advances only by the whole bytes now
        // counted, which brings count to count | 56. From 20, five bytes bring it to 60. Bits
        // above count may already hold later bytes, and the next load ORs the same bytes into the
        // same places. At least 48 bits cover a full match: 15 + 5 + 15 + 13.
        if (count < 48) {
            uint64_t word;
            __builtin_memcpy(&word, in + inPos, 8);
            bits |= word << count;
            inPos += static_cast<size_t>((63 - count) >> 3);
            count |= 56;
        }
        uint32_t e = lit[bits & litMask];
        uint32_t op = EntryOp(e);
        if (op > kOpSubTable && op < kOpInvalid) {
            bits >>= EntryBits(e);
            count -= static_cast<int>(EntryBits(e));
            e = lit[EntryValue(e) + (bits & ((1u << (op - kOpSubTable)) - 1))];
            op = EntryOp(e);
        }
        bits >>= EntryBits(e);
        count -= static_cast<int>(EntryBits(e));
        // Literal entries have op 16, which the sub-table test above excludes, since it needs op >
        // 16.
        if (op == kOpLiteral) {
            out[outPos++] = static_cast<uint8_t>(EntryValue(e));
            continue;
        }
        if (op == kOpEndOfBlock) {
            end = true;
            break;
        }
        // Anything other than a literal, end of block or a base with 0..14 extra bits is damage.
        if (op > kOpBaseMax) {
            bad = true;
            break;
        }
        // length is the base plus op extra bits. For example, symbol 266 has base 13 and 1 extra
        // bit, so a 1 bit gives 14.
        const uint32_t length = EntryValue(e) + static_cast<uint32_t>(bits & ((1u << op) - 1));
        bits >>= op;
        count -= static_cast<int>(op);

        e = dis[bits & distMask];
        op = EntryOp(e);
        if (op > kOpSubTable && op < kOpInvalid) {
            bits >>= EntryBits(e);
            count -= static_cast<int>(EntryBits(e));
            e = dis[EntryValue(e) + (bits & ((1u << (op - kOpSubTable)) - 1))];
            op = EntryOp(e);
        }
        bits >>= EntryBits(e);
        count -= static_cast<int>(EntryBits(e));
        if (op > kOpBaseMax) {
            bad = true;
            break;
        }
        const uint32_t distance = EntryValue(e) + static_cast<uint32_t>(bits & ((1u << op) - 1));
        bits >>= op;
        count -= static_cast<int>(op);

        CopyMatch(out + outPos, distance, length);
        outPos += length;
    }
    // The state is stored back before Bad can throw, so the slow path and Run continue from the
    // same position.
    bits_ = bits;
    count_ = count;
    inPos_ = inPos;
    outPos_ = outPos;
    if (bad) Bad();
    return end;
}

void Inflater::InflateCodes(const DecodeTable& litLen, const DecodeTable& dist) {
    const uint32_t* lit = litLen.entries.data();
    const uint64_t litMask = (uint64_t(1) << litLen.rootBits) - 1;
    const uint32_t* dis = dist.entries.data();
    const uint64_t distMask = (uint64_t(1) << dist.rootBits) - 1;
    uint8_t* out = out_.get();
    for (;;) {
        // Once the output area is full it is flushed, keeping the history.
        if (outPos_ >= outEnd_) FlushOutput();
        if (inLen_ - inPos_ >= 8) {
            // The fast path returns false when input or output room runs low; the loop then checks
            // again.
            if (InflateCodesFast(litLen, dist)) return;
            continue;
        }
        if (count_ < 48) Refill();   // now at least 56 bits: enough for a whole match
        uint32_t e = lit[bits_ & litMask];
        uint32_t op = EntryOp(e);
        if (op > kOpSubTable && op < kOpInvalid) {
            Take(static_cast<int>(EntryBits(e)));
            e = lit[EntryValue(e) + (bits_ & ((1u << (op - kOpSubTable)) - 1))];
            op = EntryOp(e);
        }
        Take(static_cast<int>(EntryBits(e)));
        if (op == kOpLiteral) {
            CheckInput();
            out[outPos_++] = static_cast<uint8_t>(EntryValue(e));
            continue;
        }
        if (op == kOpEndOfBlock) {
            CheckInput();
            return;
        }
        if (op > kOpBaseMax) {
            CheckInput();
            Bad();
        }
        // Take returns the op extra bits as a number that is added to the base.
        const uint32_t length = EntryValue(e) + Take(static_cast<int>(op));

        e = dis[bits_ & distMask];
        op = EntryOp(e);
        if (op > kOpSubTable && op < kOpInvalid) {
            Take(static_cast<int>(EntryBits(e)));
            e = dis[EntryValue(e) + (bits_ & ((1u << (op - kOpSubTable)) - 1))];
            op = EntryOp(e);
        }
        Take(static_cast<int>(EntryBits(e)));
        CheckInput();
        if (op > kOpBaseMax) Bad();
        const uint32_t distance = EntryValue(e) + Take(static_cast<int>(op));
        // The padding check comes after the extra bits too, before the copy uses distance.
        CheckInput();

        CopyMatch(out + outPos_, distance, length);
        outPos_ += length;
    }
}

}  // namespace codec
