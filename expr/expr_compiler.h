// Compiles expression texts into postfix byte code and runs that code. One
// compiler, owned by the patch editor, serves every module of every patch and
// carries the state of the built-in functions (noise tables, fractal memo).
#pragma once
#include <cstdint>
#include <vector>

class SynthModule;

// Longest text the compiler reads; the rest of a longer text is ignored.
constexpr int kMaxExprChars = 255;
// Parenthesis levels: the outermost and fifteen nested ones.
constexpr int kExprLevels = 16;
// Operators one level can hold pending or emitted. Every operator is pushed
// by at least one character of text, so a 255-character text fits.
constexpr int kExprLevelOps = 256;
// Entries of the evaluator's value stack.
constexpr int kExprStackSize = 32;
// Iterations after which an escape-time fractal counts as not escaping.
constexpr int kFractalLimit = 64;
// Most octaves fbm sums; larger counts are cut to it.
constexpr int kMaxFbmOctaves = 256;

// What one Compile call met on its way that the code does not show: the
// text check (expr/expr_findings.h) reads it; compiling never does.
struct CompileTrace {
    struct Span {
        int offset = 0;  // in the text, from 0
        int length = 0;
    };
    // Characters skipped as unknown (spaces not counted), in runs.
    std::vector<Span> skipped;
    // Words no name matches whole: `ctll`, `e3`, `tx` (what part of them a
    // one-letter variable or a p-field read is not told here).
    std::vector<Span> unknownNames;
    // The offsets of the parentheses still open at the end, outermost first.
    std::vector<int> openParentheses;
    // Operators still waiting for a value when the text ended, on every
    // level, outermost level first: the code never computes them.
    std::vector<uint8_t> dropped;
    // Characters of the text past what the compiler reads.
    int cutChars = 0;
};

// The name a function or word operator is written with (the first of its
// names), or null for an opcode that has none.
const char* ExprOpName(uint8_t op);

class ExprCompiler {
public:
    ExprCompiler();
    // The value-noise tables take this many draws from the generator at
    // state 1; the gradient table takes kGradientDraws from kGradientSeed.
    static constexpr int kNoiseTableDraws = 3 * 256;
    static constexpr int32_t kGradientSeed = 665;
    static constexpr int kGradientDraws = 2 * 256;
    ~ExprCompiler();
    ExprCompiler(const ExprCompiler&) = delete;
    ExprCompiler& operator=(const ExprCompiler&) = delete;

    // Translates `text` into `code` (kExprCodeSize bytes) and sets `*flags`;
    // 0 on success, -1 on unbalanced or too deeply nested parentheses. A
    // failed compile leaves an empty code and the constant flags, so the
    // parameter is the constant 0.0.
    int Compile(SynthModule* module, const char* text, uint8_t* code, int32_t* flags);
    // Why the last Compile failed ("unbalanced parentheses", ...); none
    // after a success.
    const char* FailureReason() const { return failure; }
    // The offset in the text of the character the last failed Compile
    // stopped at; -1 after a success. The settings dialogs point at it.
    int32_t FailureOffset() const { return failureOffset; }
    // Whether the last compiled text reads the run's duration, rate or
    // tables: such a text, when constant, is taken again for every run.
    bool ReadsRunValues() const { return readsRun; }
    // How many texts this compiler has compiled; a note's instrument copy
    // must add none.
    long compileCount = 0;
    // While set, Compile records what it meets there (see CompileTrace).
    CompileTrace* trace = nullptr;
    // Runs compiled code for `module`; the value on top of the stack, or 0.0.
    double Run(SynthModule* module, const uint8_t* code);
    // Whether the code is one of the commonest per-sample shapes, one
    // operand or two operands and an arithmetic operator ("p5", "p4 * ctl",
    // "t*440"), which RunShort evaluates exactly as Run does but without
    // the stack machine.
    static bool IsShort(const uint8_t* code);
    static double RunShort(SynthModule* module, const uint8_t* code);

    // Value noise and its octave sums.
    double Noise(double x, double y) const;
    double Noise3d(double x, double y, double z) const;
    double Turb(double x, double y) const;
    double Turb3d(double x, double y, double z) const;
    double Fbm(double x, double y, double z, double h, double lacunarity, double octaves);
    // The lattice value of value noise at integer coordinates, in (0, 1].
    double LatticeHash(int64_t ix, int64_t iy) const;
    double LatticeHash(int64_t ix, int64_t iy, int64_t iz) const;
    // Gradient noise; its table is built on the first call of the program.
    static double GNoise3d(double x, double y, double z);
    static double GTurb3d(double x, double y, double z);
    // Escape-time fractals, each remembering its last point.
    double Mand(double x, double y);
    double Manc(double x, double y);
    double Man3(double x, double y);
    double Julia(double x, double y, double cr, double ci);
    double Dragon(double a, double b, double x0, double y0);

    // The value-noise tables T0, T1, T2.
    const int32_t* NoiseTable(int i) const { return noiseTables[i]; }

private:
    // Work area of one Compile call.
    struct CompileState {
        uint8_t pending[kExprLevels][kExprLevelOps];
        int16_t pendingCount[kExprLevels];
        int16_t emittedCount[kExprLevels];
        uint16_t emittedPos[kExprLevels][kExprLevelOps];
        int16_t openedAt[kExprLevels];  // the offset of each level's '('
        int16_t level;
        const char* text;
        const char* cursor;
        const char* end;
        uint8_t* code;
        uint8_t* out;
        uint8_t* codeEnd;  // last byte an item may use; the end byte goes after
        bool expecting;
    };

    // One step of the main loop; false when the compile must fail.
    bool Step(SynthModule* module, int32_t* flags, bool* brackets);
    bool NameStep(SynthModule* module, int32_t* flags, bool* matched);
    bool EmitShort(uint8_t tag, uint8_t operand);
    bool EmitConstant(double value);
    bool Reduce();
    bool PushOperator(uint8_t op);
    bool ReadNumber();
    void TraceSkip(const char* at);
    void TraceEnd(const char* text, int readChars);

    // Last arguments and result of one fractal function.
    struct FractalMemo {
        bool valid = false;
        double args[4] = {};
        double result = 0.0;
        bool Matches(double a, double b, double c, double d) const;
        void Store(double a, double b, double c, double d, double r);
    };

    // Octave weights of fbm, kept for the last H, lacunarity and count.
    static constexpr int kFbmCachedWeights = 64;
    struct FbmWeights {
        bool valid = false;
        double h = 0.0;
        double lacunarity = 0.0;
        int32_t count = 0;
        double w[kFbmCachedWeights + 1] = {};
    };

    CompileState state{};
    const char* failure = nullptr;
    int32_t failureOffset = -1;
    bool readsRun = false;
    FractalMemo mandMemo, mancMemo, man3Memo, juliaMemo, dragonMemo;
    FbmWeights fbmWeights;
    int32_t noiseTables[3][256] = {};
};
