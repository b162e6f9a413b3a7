// The chip's fixed tables. The two curves are stored as constants so that no floating point runs
// in the model; the tests recompute them from their defining formulas.
#include "chip/tables.h"

// Entry i = round(-log2(sin((i + 0.5) * pi / 512)) * 256): a quarter sine period as attenuation,
// 256 steps per factor of two.
// clang-format off
constexpr uint16_t logSineTable[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013,  979,  949,  920,  894,  869,
     846,  825,  804,  785,  767,  749,  732,  717,  701,  687,  672,  659,  646,  633,  621,  609,
     598,  587,  576,  566,  556,  546,  536,  527,  518,  509,  501,  492,  484,  476,  468,  461,
     453,  446,  439,  432,  425,  418,  411,  405,  399,  392,  386,  380,  375,  369,  363,  358,
     352,  347,  341,  336,  331,  326,  321,  316,  311,  307,  302,  297,  293,  289,  284,  280,
     276,  271,  267,  263,  259,  255,  251,  248,  244,  240,  236,  233,  229,  226,  222,  219,
     215,  212,  209,  205,  202,  199,  196,  193,  190,  187,  184,  181,  178,  175,  172,  169,
     167,  164,  161,  159,  156,  153,  151,  148,  146,  143,  141,  138,  136,  134,  131,  129,
     127,  125,  122,  120,  118,  116,  114,  112,  110,  108,  106,  104,  102,  100,   98,   96,
      94,   92,   91,   89,   87,   85,   83,   82,   80,   78,   77,   75,   74,   72,   70,   69,
      67,   66,   64,   63,   62,   60,   59,   57,   56,   55,   53,   52,   51,   49,   48,   47,
      46,   45,   43,   42,   41,   40,   39,   38,   37,   36,   35,   34,   33,   32,   31,   30,
      29,   28,   27,   26,   25,   24,   23,   23,   22,   21,   20,   20,   19,   18,   17,   17,
      16,   15,   15,   14,   13,   13,   12,   12,   11,   10,   10,    9,    9,    8,    8,    7,
       7,    7,    6,    6,    5,    5,    5,    4,    4,    4,    3,    3,    3,    2,    2,    2,
       2,    1,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,    0,    0,    0,    0,
};

// Entry i = round(1024 * 2^((255 - i) / 256)) - 1024: the mantissa of 2^-x for the low byte of an
// attenuation, with the implicit 1024 left out.
constexpr uint16_t expTable[256] = {
    1018, 1013, 1007, 1002,  996,  991,  986,  980,  975,  969,  964,  959,  953,  948,  942,  937,
     932,  927,  921,  916,  911,  906,  900,  895,  890,  885,  880,  874,  869,  864,  859,  854,
     849,  844,  839,  834,  829,  824,  819,  814,  809,  804,  799,  794,  789,  784,  779,  774,
     770,  765,  760,  755,  750,  745,  741,  736,  731,  726,  722,  717,  712,  708,  703,  698,
     693,  689,  684,  680,  675,  670,  666,  661,  657,  652,  648,  643,  639,  634,  630,  625,
     621,  616,  612,  607,  603,  599,  594,  590,  585,  581,  577,  572,  568,  564,  560,  555,
     551,  547,  542,  538,  534,  530,  526,  521,  517,  513,  509,  505,  501,  496,  492,  488,
     484,  480,  476,  472,  468,  464,  460,  456,  452,  448,  444,  440,  436,  432,  428,  424,
     420,  416,  412,  409,  405,  401,  397,  393,  389,  385,  382,  378,  374,  370,  367,  363,
     359,  355,  352,  348,  344,  340,  337,  333,  329,  326,  322,  318,  315,  311,  308,  304,
     300,  297,  293,  290,  286,  283,  279,  276,  272,  268,  265,  262,  258,  255,  251,  248,
     244,  241,  237,  234,  231,  227,  224,  220,  217,  214,  210,  207,  204,  200,  197,  194,
     190,  187,  184,  181,  177,  174,  171,  168,  164,  161,  158,  155,  152,  148,  145,  142,
     139,  136,  133,  130,  126,  123,  120,  117,  114,  111,  108,  105,  102,   99,   96,   93,
      90,   87,   84,   81,   78,   75,   72,   69,   66,   63,   60,   57,   54,   51,   48,   45,
      42,   40,   37,   34,   31,   28,   25,   22,   20,   17,   14,   11,    8,    6,    3,    0,
};

// clang-format on

namespace {
constexpr MantissaTable buildMantissaTable() {
  MantissaTable table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(expTable[i] + 1024);
  return table;
}
}  // namespace

constinit const MantissaTable mantissaTable = buildMantissaTable();

namespace {
constexpr uint16_t keyScaleBase[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                       56, 58, 59, 60, 61, 62, 63, 64};

constexpr KeyScaleTable buildKeyScaleTable() {
  KeyScaleTable table{};
  for (int block = 0; block < 8; ++block) {
    for (int f = 0; f < 16; ++f) {
      const int value = 4 * keyScaleBase[f] - 32 * (8 - block);
      table[(block << 4) | f] = static_cast<uint16_t>(value > 0 ? value : 0);
    }
  }
  return table;
}
}  // namespace

const KeyScaleTable keyScaleTable = buildKeyScaleTable();

namespace {
// One waveform at phase index x (ten bits used): a log attenuation, and whether the sample is
// negative. The silent halves of waveforms 1, 3, 4 and 5 read logSineTable[0], a small value
// rather than zero.
constexpr uint16_t waveformEntry(int waveform, int x) {
  const int i = x & 0xFF;
  const bool b7 = (x & 0x80) != 0;
  const bool b8 = (x & 0x100) != 0;
  const bool b9 = (x & 0x200) != 0;
  int m = 0;
  bool negative = false;
  switch (waveform) {
    case 0:  // sine
      m = logSineTable[b8 ? i ^ 0xFF : i];
      negative = b9;
      break;
    case 1:  // half sine
      m = b9 ? logSineTable[0] : logSineTable[b8 ? i ^ 0xFF : i];
      break;
    case 2:  // absolute sine
      m = logSineTable[b8 ? i ^ 0xFF : i];
      break;
    case 3:  // quarter sine: bit 9 plays no part
      m = logSineTable[b8 ? 0 : i];
      break;
    case 4:  // alternating sine: mirrored before doubling
      if (b9) {
        m = logSineTable[0];
      } else {
        m = logSineTable[((b7 ? i ^ 0xFF : i) * 2) & 0xFF];
        negative = b8;
      }
      break;
    case 5:  // alternating absolute sine: doubled before mirroring
      m = b9 ? logSineTable[0] : logSineTable[((i * 2) & 0xFF) ^ (b7 ? 0xFF : 0)];
      break;
    case 6:  // square
      m = 0;
      negative = b9;
      break;
    default: {  // logarithmic sawtooth
      int j = x & 0x1FF;
      if (b9) {
        j ^= 0x1FF;
        negative = true;
      }
      m = j << 3;
      break;
    }
  }
  return static_cast<uint16_t>(m | (negative ? waveformNegative : 0));
}

constexpr WaveformTable buildWaveformTable() {
  WaveformTable table{};
  for (int waveform = 0; waveform < 8; ++waveform) {
    for (int x = 0; x < 1024; ++x) table[waveform][x] = waveformEntry(waveform, x);
  }
  return table;
}
}  // namespace

constinit const WaveformTable waveformTable = buildWaveformTable();

namespace {
constexpr int linearOf(int m) {
  return ((expTable[m & 0xFF] + 1024) >> (m >> 8)) * 2;
}

constexpr LinearTable buildLinearTable() {
  LinearTable table{};
  for (int m = 0; m <= linearTableSilent; ++m) table[m] = static_cast<uint16_t>(linearOf(m));
  return table;
}
}  // namespace

constinit const LinearTable linearTable = buildLinearTable();

namespace {
constexpr WaveformIndexTable buildWaveformIndexTable() {
  WaveformIndexTable table{};
  for (int waveform = 0; waveform < 8; ++waveform) {
    for (int x = 0; x < 1024; ++x) {
      const uint16_t entry = waveformEntry(waveform, x);
      const int m = entry & (waveformNegative - 1);
      table[waveform * 1024 + x] =
          static_cast<uint16_t>(m + ((entry & waveformNegative) ? signedLinearHalf : 0));
    }
  }
  return table;
}

constexpr SignedLinearTable buildSignedLinearTable() {
  SignedLinearTable table{};
  for (int i = 0; i < signedLinearHalf; ++i) {
    const int v = linearOf(i < linearTableSilent ? i : linearTableSilent);
    table[i] = static_cast<int16_t>(v);
    table[signedLinearHalf + i] = static_cast<int16_t>(~v);
  }
  return table;
}
}  // namespace

constinit const WaveformIndexTable waveformIndexTable = buildWaveformIndexTable();
constinit const SignedLinearTable signedLinearTable = buildSignedLinearTable();

const uint16_t envelopePatterns[4][8] = {
    {1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 0, 0, 1, 0},
    {1, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0},
};

// Operator register offsets (low five bits) to slots within a bank; -1 where the chip has no
// operator.
const int8_t operatorSlotTable[32] = {
    0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
    12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

const uint8_t channelSlotTable[18] = {0,  1,  2,  6,  7,  8,  12, 13, 14,
                                      18, 19, 20, 24, 25, 26, 30, 31, 32};

const uint16_t multiplierTable[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
