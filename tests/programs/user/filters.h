// Header of the filter program: inline functions and templates that every unit
// using them gets its own inlined copies of.
#ifndef FILTERS_H
#define FILTERS_H

namespace dsp {

inline int Clamp(int v, int lo, int hi) {
  if (v < lo) return lo;  // user:clamp_lo
  return v > hi ? hi : v;  // user:clamp
}

template <typename T, int N>
class Ring {
 public:
  void Push(T v) {
    m_Data[m_Head] = v;  // user:push
    m_Head = (m_Head + 1) % N;
  }
  T Sum() const {
    T s = 0;
    for (int i = 0; i < N; ++i) s += m_Data[i];
    return s;
  }

 private:
  T m_Data[N] = {};
  int m_Head = 0;
};

struct Pair {
  int Low;
  int High;
};

int Smooth(int v);
int Smooth(int v, int w);
int Finish(int v);
Pair Split(int v);

}  // namespace dsp

#endif
