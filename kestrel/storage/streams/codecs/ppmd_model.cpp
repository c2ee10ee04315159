#include "kestrel/storage/streams/codecs/ppmd_model.h"

#include <algorithm>

namespace kestrel::ppmd {
namespace {

constexpr uint32_t kStateSize = 6;
constexpr int kIntervalBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotalBits = kIntervalBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntervalBits;
constexpr uint32_t kBinScale = 1u << kTotalBits;
constexpr uint32_t kMaxFreq = 124;

// Escape frequency a new context inherits, by its binary ancestor's
// probability of a miss (top 4 bits of the 14-bit figure).
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
// Initial miss probabilities of binary contexts, per column (previous
// success plus twice the size class of the shorter context).
constexpr uint16_t kInitBinEscape[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545,
                                         0x63D1, 0x5D9D, 0x64A1, 0x5ABC, 0x6632, 0x6051,
                                         0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr int kSeeRows = 43;

// Rounded share of a binary probability that one update moves.
uint32_t BinMean(uint32_t summ) {
  return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

}  // namespace

void TPpmdModel::TSee::Init(int value) {
  shift = kPeriodBits - 4;
  summ = static_cast<uint16_t>(value << shift);
  count = 3;
}

// The escape frequency the cell predicts; the estimate is kept to 10 bits.
uint32_t TPpmdModel::TSee::Mean() {
  uint32_t mean = static_cast<uint32_t>(summ >> shift);
  summ = static_cast<uint16_t>(summ - mean);
  mean &= 0x3FF;
  return mean + (mean == 0 ? 1 : 0);
}

void TPpmdModel::TSee::Update() {
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ + summ);
    count = static_cast<uint8_t>(3 << shift++);
  }
}

void TPpmdModel::Write(TOffset s, const TState& v) {
  SetSymbol(s, v.symbol);
  SetFreq(s, v.freq);
  SetSuccessor(s, v.successor);
}

void TPpmdModel::Swap(TOffset a, TOffset b) {
  uint8_t t[kStateSize];
  std::memcpy(t, At(a), kStateSize);
  std::memcpy(At(a), At(b), kStateSize);
  std::memcpy(At(b), t, kStateSize);
}

TOffset TPpmdModel::FindState(TOffset ctx, uint8_t symbol) const {
  TOffset p = Stats(ctx);
  for (uint32_t i = NumStats(ctx); i > 0; --i, p += kStateSize) {
    if (Symbol(p) == symbol) {
      return p;
    }
  }
  return 0;
}

void TPpmdModel::Start(int maxOrder) {
  escCount_ = 1;
  maxOrder_ = std::clamp(maxOrder, kMinOrder, kMaxOrder);
  // Binary contexts are told apart by the size of their suffix context.
  for (int i = 0; i < 256; ++i) {
    ns2BinIndex_[i] = static_cast<uint8_t>(i < 6 ? 2 * i : (i < 50 ? 12 : 14));
  }
  // SEE rows by the number of symbols left unmasked: one row each up to 4,
  // then rows 2, 4 and 8 wide.
  for (int i = 0; i < 256; ++i) {
    int row = i;
    if (i >= 44) {
      row = 16 + ((i - 44) >> 3);
    } else if (i >= 12) {
      row = 8 + ((i - 12) >> 2);
    } else if (i >= 4) {
      row = 4 + ((i - 4) >> 1);
    }
    ns2Index_[i] = static_cast<uint8_t>(row);
  }
  dummySee_ = TSee{};
  dummySee_.shift = kPeriodBits;
  Restart();
}

TOffset TPpmdModel::NewContext(TOffset suffix) {
  const TOffset ctx = heap_.AllocContext();
  if (ctx != 0) {
    SetNumStats(ctx, 1);
    SetRaw(ctx, false);
    SetSuffix(ctx, suffix);
  }
  return ctx;
}

void TPpmdModel::Restart() {
  std::memset(charMask_, 0, sizeof(charMask_));
  heap_.Init();
  prevSuccess_ = 0;
  orderFall_ = 1;
  // The order-0 context: every symbol once. The heap always has room for
  // it (the sub-allocator refuses heaps too small for a start).
  const TOffset root = NewContext(0);
  SetNumStats(root, 256);
  SetSummFreq(root, 257);
  const TOffset stats = heap_.AllocUnits(256 / 2);
  SetStats(root, stats);
  for (int symbol = 0; symbol < 256; ++symbol) {
    Write(stats + symbol * kStateSize, {static_cast<uint8_t>(symbol), 1, 0});
  }
  // The model starts as if it had seen zero bytes: a chain of one-symbol
  // contexts (symbol 0) from order 1 up, ending in a raw context at the
  // model order.
  TOffset ctx = root;
  TOffset state = stats;
  for (int order = 1;; ++order) {
    ctx = CreateChild(ctx, state, {0, 1, 0});
    if (order == maxOrder_) {
      break;
    }
    state = OneState(ctx);
  }
  SetRaw(ctx, true);
  maxContext_ = ctx;
  minContext_ = medContext_ = Suffix(ctx);

  for (int freq = 0; freq < 128; ++freq) {
    for (int k = 0; k < 16; ++k) {
      binSumm_[freq][k] = static_cast<uint16_t>(kBinScale - kInitBinEscape[k] / (freq + 2));
    }
  }
  for (int row = 0; row < kSeeRows; ++row) {
    for (TSee& see : see_[row]) {
      see.Init(4 * row + 10);
    }
  }
}

void TPpmdModel::ClearMask() {
  escCount_ = 1;
  std::memset(charMask_, 0, sizeof(charMask_));
}

// Halves the frequencies of the current context (keeping them sorted, the
// found symbol first), drops the symbols that fall to 0 and shrinks the
// block of states.
void TPpmdModel::Rescale() {
  const TOffset ctx = minContext_;
  const uint32_t oldCount = NumStats(ctx);
  const TOffset stats = Stats(ctx);
  for (TOffset p = foundState_; p != stats; p -= kStateSize) {
    Swap(p, p - kStateSize);
  }
  SetFreq(stats, Freq(stats) + 4);
  SetSummFreq(ctx, SummFreq(ctx) + 4);
  uint32_t escFreq = SummFreq(ctx) - Freq(stats);
  const uint32_t adder = orderFall_ != 0 ? 1 : 0;
  SetFreq(stats, (Freq(stats) + adder) >> 1);
  uint32_t summFreq = Freq(stats);
  TOffset p = stats;
  for (uint32_t i = oldCount - 1; i > 0; --i) {
    p += kStateSize;
    escFreq -= Freq(p);
    SetFreq(p, (Freq(p) + adder) >> 1);
    summFreq += Freq(p);
    if (Freq(p) > Freq(p - kStateSize)) {
      const TState moving = Read(p);
      TOffset to = p;
      do {
        std::memcpy(At(to), At(to - kStateSize), kStateSize);
        to -= kStateSize;
      } while (to != stats && moving.freq > Freq(to - kStateSize));
      Write(to, moving);
    }
  }
  uint32_t count = oldCount;
  if (Freq(p) == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      p -= kStateSize;
    } while (Freq(p) == 0);
    escFreq += zeros;
    count -= zeros;
    SetNumStats(ctx, count);
    if (count == 1) {
      TState only = Read(stats);
      do {
        only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      heap_.FreeUnits(stats, static_cast<int>((oldCount + 1) >> 1));
      foundState_ = OneState(ctx);
      Write(foundState_, only);
      return;
    }
  }
  escFreq -= escFreq >> 1;
  SetSummFreq(ctx, summFreq + escFreq);
  const int oldUnits = static_cast<int>((oldCount + 1) >> 1);
  const int newUnits = static_cast<int>((count + 1) >> 1);
  if (oldUnits != newUnits) {
    SetStats(ctx, heap_.ShrinkUnits(stats, oldUnits, newUnits));
  }
  foundState_ = Stats(ctx);
}

// A symbol found in the first context tried (not its first state).
void TPpmdModel::Update1(TOffset s) {
  foundState_ = s;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  if (Freq(s) > Freq(s - kStateSize)) {
    Swap(s, s - kStateSize);
    foundState_ = s - kStateSize;
    if (Freq(foundState_) > kMaxFreq) {
      Rescale();
    }
  }
}

// A symbol found after escapes.
void TPpmdModel::Update2(TOffset s) {
  foundState_ = s;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  if (Freq(s) > kMaxFreq) {
    Rescale();
  }
  ++escCount_;
}

TOffset TPpmdModel::CreateChild(TOffset ctx, TOffset state, const TState& first) {
  const TOffset child = NewContext(ctx);
  if (child != 0) {
    Write(OneState(child), first);
    SetSuccessor(state, child);
  }
  return child;
}

// Builds the contexts that the found symbol's raw successor (upBranch)
// stands for: down the suffix chain, every state of the found symbol
// that still leads to upBranch gets a real child context holding the
// symbol that followed upBranch in the text. skip says where the walk
// starts: 0 with the found state itself, 1 below the current context
// (whose state already leads to upBranch), 2 one context further down.
// p, when known, is the found symbol's state in the current context's
// suffix. When the current order is the model order, upBranch itself
// becomes the real context at the top. False when memory runs out (or
// the tree is not sound).
bool TPpmdModel::CreateSuccessors(int skip, TOffset p) {
  TOffset ctx = minContext_;
  const TOffset upBranch = Successor(foundState_);
  const uint8_t foundSymbol = Symbol(foundState_);
  TOffset chain[kMaxOrder + 1];
  int n = 0;
  bool walk = true;
  if (skip == 0) {
    chain[n++] = foundState_;
    walk = Suffix(ctx) != 0;
  } else if (skip == 2) {
    ctx = Suffix(ctx);
  }
  if (walk && p != 0) {
    ctx = Suffix(ctx);
    if (Successor(p) != upBranch) {
      ctx = Successor(p);
      walk = false;
    } else {
      chain[n++] = p;
      walk = Suffix(ctx) != 0;
    }
  }
  while (walk) {
    ctx = Suffix(ctx);
    if (ctx == 0) {
      return false;
    }
    const TOffset s = NumStats(ctx) != 1 ? FindState(ctx, foundSymbol) : OneState(ctx);
    if (s == 0) {
      return false;
    }
    if (Successor(s) != upBranch) {
      ctx = Successor(s);
      break;
    }
    if (n > kMaxOrder) {
      return false;
    }
    chain[n++] = s;
    walk = Suffix(ctx) != 0;
  }
  if (ctx == 0 || upBranch == 0) {
    return false;
  }
  // The symbol that followed upBranch starts the new contexts with a
  // frequency guessed from its share in ctx.
  const TOffset up = OneState(upBranch);
  if (NumStats(ctx) != 1) {
    const TOffset s = FindState(ctx, Symbol(up));
    if (s == 0) {
      return false;
    }
    const uint32_t cf = Freq(s) - 1;
    const uint32_t s0 = std::max<uint32_t>(SummFreq(ctx) - NumStats(ctx) - cf, 1);
    SetFreq(up, 1 + ((2 * cf <= s0) ? (5 * cf > s0 ? 1 : 0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  } else {
    SetFreq(up, Freq(OneState(ctx)));
  }
  const TState first = Read(up);
  while (n > 0) {
    ctx = CreateChild(ctx, chain[--n], first);
    if (ctx == 0) {
      return false;
    }
  }
  if (orderFall_ == 0) {
    SetNumStats(upBranch, 1);
    SetRaw(upBranch, false);
    SetSuffix(upBranch, ctx);
  }
  return true;
}

// Adds the found symbol, leading to successor, to every context from the
// one where coding began down to (not including) the one where it was
// found. False when memory runs out.
bool TPpmdModel::AddSymbolToContexts(const TState& fs, TOffset successor) {
  const uint32_t ns = NumStats(minContext_);
  const uint32_t s0 = SummFreq(minContext_) - ns - (fs.freq - 1u);
  for (TOffset ctx = medContext_; ctx != minContext_; ctx = Suffix(ctx)) {
    if (ctx == 0) {
      return false;
    }
    uint32_t ns1 = NumStats(ctx);
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        const TOffset grown = heap_.ExpandUnits(Stats(ctx), static_cast<int>(ns1 >> 1));
        if (grown == 0) {
          return false;
        }
        SetStats(ctx, grown);
      }
      uint32_t summ = SummFreq(ctx);
      if (4 * ns1 <= ns && summ <= 8 * ns1) {
        summ += 2;
      }
      if (2 * ns1 < ns) {
        ++summ;
      }
      SetSummFreq(ctx, summ);
    } else {
      const TOffset stats = heap_.AllocUnits(1);
      if (stats == 0) {
        return false;
      }
      TState only = Read(OneState(ctx));
      only.freq = static_cast<uint8_t>(only.freq < kMaxFreq / 4 - 1 ? only.freq * 2 : kMaxFreq - 4);
      Write(stats, only);
      SetStats(ctx, stats);
      SetSummFreq(ctx, only.freq + initEsc_ + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2u * fs.freq * (SummFreq(ctx) + 6);
    const uint32_t sf = s0 + SummFreq(ctx);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(ctx, SummFreq(ctx) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(ctx, SummFreq(ctx) + cf);
    }
    Write(Stats(ctx) + ns1 * kStateSize, {fs.symbol, static_cast<uint8_t>(cf), successor});
    SetNumStats(ctx, ns1 + 1);
  }
  return true;
}

// False when the model ran out of memory (or met a tree that is not
// sound); the caller then starts over.
bool TPpmdModel::UpdateModel() {
  const TState fs = Read(foundState_);
  TOffset p = 0;
  const TOffset suffix = Suffix(minContext_);
  if (fs.freq < kMaxFreq / 4 && suffix != 0) {
    if (NumStats(suffix) != 1) {
      p = FindState(suffix, fs.symbol);
      if (p == 0) {
        return false;
      }
      if (p != Stats(suffix) && Freq(p) >= Freq(p - kStateSize)) {
        Swap(p, p - kStateSize);
        p -= kStateSize;
      }
      if (Freq(p) < 7 * kMaxFreq / 8) {
        SetFreq(p, Freq(p) + 2);
        SetSummFreq(suffix, SummFreq(suffix) + 2);
      }
    } else {
      p = OneState(suffix);
      SetFreq(p, Freq(p) + (Freq(p) < 32 ? 1 : 0));
    }
  }
  if (orderFall_ == 0) {
    if (!CreateSuccessors(2, 0)) {
      return false;
    }
    minContext_ = medContext_ = fs.successor;
    return true;
  }
  int skip = 0;
  TOffset successor = 0;
  if (--orderFall_ == 0) {
    successor = fs.successor;
    skip = 1;
  } else {
    successor = NewContext(0);
    if (successor == 0) {
      return false;
    }
    SetRaw(successor, true);
  }
  if (successor == 0) {
    return false;
  }
  if (IsRaw(maxContext_)) {
    // The text goes on: the raw context gets the symbol that followed it.
    SetSymbol(OneState(maxContext_), fs.symbol);
    SetSuccessor(OneState(maxContext_), successor);
  }
  if (!AddSymbolToContexts(fs, successor)) {
    return false;
  }
  if (fs.successor != 0) {
    if (IsRaw(fs.successor) && !CreateSuccessors(skip, p)) {
      return false;
    }
    minContext_ = Successor(foundState_);
  } else {
    SetSuccessor(foundState_, successor);
    ++orderFall_;
  }
  medContext_ = minContext_;
  maxContext_ = successor;
  return true;
}

void TPpmdModel::AfterSymbol() {
  const TOffset successor = Successor(foundState_);
  if (orderFall_ == 0 && successor != 0 && !IsRaw(successor)) {
    minContext_ = medContext_ = successor;
    return;
  }
  if (!UpdateModel()) {
    Restart();
    escCount_ = 0;
  }
  if (escCount_ == 0) {
    ClearMask();
  }
}

uint16_t& TPpmdModel::BinProbability(TOffset ctx) {
  return binSumm_[Freq(OneState(ctx)) - 1][prevSuccess_ + ns2BinIndex_[NumStats(Suffix(ctx)) - 1]];
}

TPpmdModel::TSee* TPpmdModel::EscapeEstimate(TOffset ctx, uint32_t unmasked, uint32_t& scale) {
  const uint32_t count = NumStats(ctx);
  if (count == 256) {
    scale = 1;
    return &dummySee_;
  }
  const int diff = static_cast<int>(unmasked);
  const int suffixCount = static_cast<int>(NumStats(Suffix(ctx)));
  TSee* see = &see_[ns2Index_[diff - 1]][(diff < suffixCount - static_cast<int>(count) ? 1 : 0) +
                                         2 * (SummFreq(ctx) < 11 * count ? 1 : 0) +
                                         4 * (numMasked_ > unmasked ? 1 : 0)];
  scale = see->Mean();
  return see;
}

void TPpmdModel::MaskAll(TOffset ctx, TOffset last) {
  for (TOffset p = Stats(ctx); p <= last; p += kStateSize) {
    charMask_[Symbol(p)] = escCount_;
  }
  numMasked_ = NumStats(ctx);
  foundState_ = 0;
}

TPpmdInterval TPpmdModel::EncodeSymbol1(int symbol) {
  const TOffset ctx = minContext_;
  const uint32_t scale = SummFreq(ctx);
  TOffset p = Stats(ctx);
  if (Symbol(p) == symbol) {
    const uint32_t high = Freq(p);
    prevSuccess_ = 2 * high > scale ? 1 : 0;
    foundState_ = p;
    SetFreq(p, high + 4);
    SetSummFreq(ctx, scale + 4);
    if (high + 4 > kMaxFreq) {
      Rescale();
    }
    return {0, high, scale};
  }
  prevSuccess_ = 0;
  uint32_t low = Freq(p);
  for (uint32_t i = NumStats(ctx) - 1;;) {
    p += kStateSize;
    if (Symbol(p) == symbol) {
      break;
    }
    low += Freq(p);
    if (--i == 0) {
      MaskAll(ctx, p);
      return {low, scale, scale};
    }
  }
  const TPpmdInterval interval{low, low + Freq(p), scale};
  Update1(p);
  return interval;
}

TPpmdInterval TPpmdModel::EncodeBinSymbol(int symbol) {
  const TOffset s = OneState(minContext_);
  uint16_t& bs = BinProbability(minContext_);
  if (Symbol(s) == symbol) {
    const TPpmdInterval interval{0, bs, kBinScale};
    foundState_ = s;
    SetFreq(s, Freq(s) + (Freq(s) < 128 ? 1 : 0));
    bs = static_cast<uint16_t>(bs + kInterval - BinMean(bs));
    prevSuccess_ = 1;
    return interval;
  }
  const TPpmdInterval interval{bs, kBinScale, kBinScale};
  bs = static_cast<uint16_t>(bs - BinMean(bs));
  initEsc_ = kExpEscape[bs >> 10];
  numMasked_ = 1;
  charMask_[Symbol(s)] = escCount_;
  prevSuccess_ = 0;
  foundState_ = 0;
  return interval;
}

// Symbols masked by the longer contexts count 0 here. The scans run over
// every state without branching on the mask: on poorly predictable data
// that is much faster than skipping masked states one by one.
TPpmdInterval TPpmdModel::EncodeSymbol2(int symbol) {
  const TOffset ctx = minContext_;
  uint32_t scale = 0;
  TSee* see = EscapeEstimate(ctx, NumStats(ctx) - numMasked_, scale);
  const uint8_t* const base = heap_.Bytes();
  const uint8_t* const first = base + Stats(ctx);
  const uint8_t* const end = first + NumStats(ctx) * kStateSize;
  const uint8_t* found = nullptr;
  uint32_t low = 0;
  uint32_t total = 0;
  for (const uint8_t* q = first; q != end; q += kStateSize) {
    if (q[0] == symbol) {
      found = q;
      low = total;
    }
    total += charMask_[q[0]] != escCount_ ? q[1] : 0u;
  }
  scale += total;
  if (found != nullptr) {
    see->Update();
    const TOffset p = static_cast<TOffset>(found - base);
    const TPpmdInterval interval{low, low + Freq(p), scale};
    Update2(p);
    return interval;
  }
  MaskStates(first, end);
  see->summ = static_cast<uint16_t>(see->summ + scale);
  numMasked_ = NumStats(ctx);
  return {total, scale, scale};
}

void TPpmdModel::MaskStates(const uint8_t* first, const uint8_t* end) {
  for (const uint8_t* q = first; q != end; q += kStateSize) {
    charMask_[q[0]] = escCount_;
  }
}

bool TPpmdModel::Encode(TPpmdRangeEncoder& coder, int symbol) {
  if (NumStats(minContext_) != 1) {
    const TPpmdInterval iv = EncodeSymbol1(symbol);
    coder.Encode(iv.low, iv.high, iv.scale);
  } else {
    const TPpmdInterval iv = EncodeBinSymbol(symbol);
    coder.EncodeShifted(iv.low, iv.high, kTotalBits);
  }
  while (foundState_ == 0) {
    coder.Normalize();
    do {
      ++orderFall_;
      minContext_ = Suffix(minContext_);
      if (minContext_ == 0) {
        return false;
      }
    } while (NumStats(minContext_) == numMasked_);
    const TPpmdInterval iv = EncodeSymbol2(symbol);
    coder.Encode(iv.low, iv.high, iv.scale);
  }
  AfterSymbol();
  coder.Normalize();
  return true;
}

void TPpmdModel::DecodeSymbol1(TPpmdRangeDecoder& coder) {
  const TOffset ctx = minContext_;
  const uint32_t scale = SummFreq(ctx);
  TOffset p = Stats(ctx);
  const uint32_t count = coder.CurrentCount(scale);
  uint32_t hiCnt = Freq(p);
  if (count < hiCnt) {
    coder.Remove(0, hiCnt);
    prevSuccess_ = 2 * hiCnt > scale ? 1 : 0;
    foundState_ = p;
    SetFreq(p, hiCnt + 4);
    SetSummFreq(ctx, scale + 4);
    if (hiCnt + 4 > kMaxFreq) {
      Rescale();
    }
    return;
  }
  prevSuccess_ = 0;
  for (uint32_t i = NumStats(ctx) - 1;;) {
    p += kStateSize;
    hiCnt += Freq(p);
    if (hiCnt > count) {
      break;
    }
    if (--i == 0) {
      coder.Remove(hiCnt, scale);
      MaskAll(ctx, p);
      return;
    }
  }
  coder.Remove(hiCnt - Freq(p), hiCnt);
  Update1(p);
}

void TPpmdModel::DecodeBinSymbol(TPpmdRangeDecoder& coder) {
  const TOffset s = OneState(minContext_);
  uint16_t& bs = BinProbability(minContext_);
  if (coder.CurrentShiftedCount(kTotalBits) < bs) {
    coder.Remove(0, bs);
    foundState_ = s;
    SetFreq(s, Freq(s) + (Freq(s) < 128 ? 1 : 0));
    bs = static_cast<uint16_t>(bs + kInterval - BinMean(bs));
    prevSuccess_ = 1;
    return;
  }
  coder.Remove(bs, kBinScale);
  bs = static_cast<uint16_t>(bs - BinMean(bs));
  initEsc_ = kExpEscape[bs >> 10];
  numMasked_ = 1;
  charMask_[Symbol(s)] = escCount_;
  prevSuccess_ = 0;
  foundState_ = 0;
}

void TPpmdModel::DecodeSymbol2(TPpmdRangeDecoder& coder) {
  const TOffset ctx = minContext_;
  uint32_t scale = 0;
  TSee* see = EscapeEstimate(ctx, NumStats(ctx) - numMasked_, scale);
  const uint8_t* const base = heap_.Bytes();
  const uint8_t* const first = base + Stats(ctx);
  const uint8_t* const end = first + NumStats(ctx) * kStateSize;
  uint32_t total = 0;
  for (const uint8_t* q = first; q != end; q += kStateSize) {
    total += charMask_[q[0]] != escCount_ ? q[1] : 0u;
  }
  scale += total;
  const uint32_t count = coder.CurrentCount(scale);
  if (count < total) {
    // A masked state adds 0, so the first state to pass count is unmasked.
    uint32_t hiCnt = 0;
    const uint8_t* q = first;
    for (;; q += kStateSize) {
      hiCnt += charMask_[q[0]] != escCount_ ? q[1] : 0u;
      if (hiCnt > count) {
        break;
      }
    }
    coder.Remove(hiCnt - q[1], hiCnt);
    see->Update();
    Update2(static_cast<TOffset>(q - base));
    return;
  }
  coder.Remove(total, scale);
  MaskStates(first, end);
  see->summ = static_cast<uint16_t>(see->summ + scale);
  numMasked_ = NumStats(ctx);
}

int TPpmdModel::Decode(TPpmdRangeDecoder& coder) {
  if (NumStats(minContext_) != 1) {
    DecodeSymbol1(coder);
  } else {
    DecodeBinSymbol(coder);
  }
  while (foundState_ == 0) {
    if (coder.Failed()) {
      return -2;
    }
    coder.Normalize();
    do {
      ++orderFall_;
      minContext_ = Suffix(minContext_);
      if (minContext_ == 0) {
        return -1;
      }
    } while (NumStats(minContext_) == numMasked_);
    DecodeSymbol2(coder);
  }
  if (coder.Failed()) {
    return -2;
  }
  const int symbol = Symbol(foundState_);
  AfterSymbol();
  coder.Normalize();
  return symbol;
}

}  // namespace kestrel::ppmd
