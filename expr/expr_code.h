// The byte code shared by the compiler and the evaluator: item tags,
// variable bytes, operator and function opcodes, and the table that gives
// every opcode its precedence level, prefix mark and argument count.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// Item tags. Every item starts with one of these; a zero byte ends the code.
enum ExprTag : uint8_t {
    kTagEnd = 0x00,
    kTagValue = 'V',   // followed by a variable byte, or by '#' and a double
    kTagInput = 'L',   // linked input slot
    kTagPField = 'P',  // p-field of the note
    kTagGlobal = 'G',  // global variable
    kTagFolder = 'F',  // folder input
    kTagOp = 'O',      // operator or function
    kTagControl = 'C', // a live control: controller 0..127, bend or pressure (expr/live_controls.h)
};

// The byte after kTagValue that marks an inline 8-byte little-endian double.
constexpr uint8_t kValueConstant = '#';
// Variable bytes besides the lower-case letters ? a d e g i k n r t v.
constexpr uint8_t kVarPi = 0xB9;
constexpr uint8_t kVarTwoPi = 0xBA;

constexpr int kConstantItemSize = 10;
constexpr int kShortItemSize = 2;

// The inline double after kTagValue and kValueConstant; constants are stored
// little-endian whatever the machine.
inline double ReadCodeConstant(const uint8_t* bytes) {
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, bytes, sizeof bits);
    } else {
        for (int i = 7; i >= 0; i--) bits = (bits << 8) | bytes[i];
    }
    return std::bit_cast<double>(bits);
}

// Writes a constant item (kTagValue, kValueConstant and the double) at
// `item`, kConstantItemSize bytes.
inline void WriteCodeConstant(uint8_t* item, double value) {
    item[0] = kTagValue;
    item[1] = kValueConstant;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; i++) item[2 + i] = uint8_t(bits >> (8 * i));  // little-endian
}

// The size of the item at `item`, as the evaluator steps over it (an
// unknown tag counts one byte).
inline int ExprItemSize(const uint8_t* item) {
    switch (item[0]) {
        case kTagValue: return item[1] == kValueConstant ? kConstantItemSize : kShortItemSize;
        case kTagInput:
        case kTagPField:
        case kTagGlobal:
        case kTagFolder:
        case kTagControl:
        case kTagOp: return kShortItemSize;
        default: return 1;
    }
}

enum ExprOp : uint8_t {
    kOpInt = 1,
    kOpSqrt = 2,
    kOpLog = 3,
    kOpLog10 = 4,
    kOpAbs = 5,
    kOpSign = 6,
    kOpExp = 7,
    kOpCos = 8,
    kOpSin = 9,
    kOpTan = 10,
    kOpAcos = 11,
    kOpAsin = 12,
    kOpAtan = 13,
    kOpCosh = 14,
    kOpSinh = 15,
    kOpTanh = 16,
    kOpSin2 = 17,
    kOpCos2 = 18,
    kOpSin3 = 19,
    kOpCos3 = 20,
    kOpMand = 21,
    kOpManc = 22,
    kOpMan3 = 23,
    kOpJulia = 24,
    kOpNoise = 25,
    kOpTurb = 26,
    kOpNoise3d = 27,
    kOpTurb3d = 28,
    kOpDragon = 29,
    kOpFbm = 30,
    kOpGTurb3d = 31,
    kOpGNoise3d = 32,
    kOpCond = 33,
    kOpAngle = 34,
    kOpDist = 35,
    kOpFib = 36,
    kOpPrime = 37,
    kOpCpsPch = 38,
    kOpCpsOct = 39,
    kOpOctPch = 40,
    kOpOctCps = 41,
    kOpPchOct = 42,
    kOpOctMidi = 43,
    kOpCpsMidi = 44,
    kOpFTab = 45,
    kOpFTabW = 46,
    kOpFTabP = 47,
    kOpFTabI = 48,
    kOpFTabIW = 49,
    kOpFTabIP = 50,
    kOpLinen = 51,
    kOpLinenr = 52,
    kOpLimit = 53,
    kOpNegate = 54,
    kOpNot = 55,
    kOpBitNot = 56,
    kOpPower = 57,
    kOpPow2 = 58,
    kOpMul = 59,
    kOpDiv = 60,
    kOpMod = 61,
    kOpAdd = 62,
    kOpSub = 63,
    kOpBitAnd = 64,
    kOpBitOr = 65,
    kOpBitXor = 66,
    kOpEq = 67,
    kOpGt = 68,
    kOpLt = 69,
    kOpGe = 70,
    kOpLe = 71,
    kOpNe = 72,
    kOpAnd = 73,
    kOpOr = 74,
};

constexpr int kOpCount = 75;

// Per opcode: precedence level (smaller binds tighter), prefix mark, and
// the number of values the evaluator pops. Arity 0 marks a byte that is no
// opcode; the evaluator skips it.
struct OpInfo {
    uint8_t level;
    uint8_t prefix;
    uint8_t arity;
};

struct OpTable {
    OpInfo rows[256];
};

namespace expr_code_detail {
constexpr OpInfo Op(uint8_t level, uint8_t prefix, uint8_t arity) { return OpInfo{level, prefix, arity}; }

constexpr OpTable BuildOpTable() {
    OpTable t{};
    // Functions: level 0, prefix, each with its own argument count.
    for (int op = kOpInt; op <= kOpCos3; op++) t.rows[op] = Op(0, 1, 1);
    t.rows[kOpMand] = t.rows[kOpManc] = t.rows[kOpMan3] = Op(0, 1, 2);
    t.rows[kOpJulia] = Op(0, 1, 4);
    t.rows[kOpNoise] = t.rows[kOpTurb] = Op(0, 1, 2);
    t.rows[kOpNoise3d] = t.rows[kOpTurb3d] = Op(0, 1, 3);
    t.rows[kOpDragon] = Op(0, 1, 4);
    t.rows[kOpFbm] = Op(0, 1, 6);
    t.rows[kOpGTurb3d] = t.rows[kOpGNoise3d] = Op(0, 1, 3);
    t.rows[kOpCond] = Op(0, 1, 3);
    t.rows[kOpAngle] = t.rows[kOpDist] = Op(0, 1, 2);
    for (int op = kOpFib; op <= kOpCpsMidi; op++) t.rows[op] = Op(0, 1, 1);
    for (int op = kOpFTab; op <= kOpFTabIP; op++) t.rows[op] = Op(0, 1, 2);
    t.rows[kOpLinen] = t.rows[kOpLinenr] = Op(0, 1, 4);
    t.rows[kOpLimit] = Op(0, 1, 3);
    t.rows[kOpPow2] = Op(0, 1, 1);
    // Prefix operators bind tighter than power: -x^2 is (-x)^2.
    t.rows[kOpNegate] = t.rows[kOpNot] = t.rows[kOpBitNot] = Op(1, 1, 1);
    t.rows[kOpPower] = Op(2, 0, 2);
    // Division one level below multiplication and modulo below division:
    // 8/2*2 is 8/(2*2).
    t.rows[kOpMul] = Op(3, 0, 2);
    t.rows[kOpDiv] = Op(4, 0, 2);
    t.rows[kOpMod] = Op(5, 0, 2);
    t.rows[kOpAdd] = t.rows[kOpSub] = Op(6, 0, 2);
    t.rows[kOpBitAnd] = t.rows[kOpBitOr] = t.rows[kOpBitXor] = Op(7, 0, 2);
    t.rows[kOpEq] = Op(8, 0, 2);
    for (int op = kOpGt; op <= kOpNe; op++) t.rows[op] = Op(9, 0, 2);
    t.rows[kOpAnd] = t.rows[kOpOr] = Op(10, 0, 2);
    return t;
}

}  // namespace expr_code_detail

// Indexed by any byte, so a stray byte reads a row of zeros.
inline constexpr OpTable kOpTable = expr_code_detail::BuildOpTable();
