#pragma once
// A list of code addresses for the line tables: 4 bytes an address while
// every address in it fits in 32 bits (the programs of 32-bit parts), 8 bytes
// from the first one that does not. Reads give U64 either way, and the
// searches dispatch once and then run over the plain array.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "base/LargePages.h"
#include "base/Types.h"

class CAddrArray {
 public:
  // Reads the addresses in place; dereferencing gives the address by value.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = U64;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = U64;

    const_iterator() = default;
    const_iterator(const CAddrArray* pArray, size_t i) : m_pArray(pArray), m_i(i) {}
    U64 operator*() const { return (*m_pArray)[m_i]; }
    U64 operator[](difference_type d) const { return (*m_pArray)[Pos(d)]; }
    const_iterator& operator++() {
      ++m_i;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator Old = *this;
      ++m_i;
      return Old;
    }
    const_iterator& operator--() {
      --m_i;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator Old = *this;
      --m_i;
      return Old;
    }
    const_iterator& operator+=(difference_type d) {
      m_i = Pos(d);
      return *this;
    }
    const_iterator& operator-=(difference_type d) { return *this += -d; }
    friend const_iterator operator+(const_iterator It, difference_type d) { return It += d; }
    friend const_iterator operator+(difference_type d, const_iterator It) { return It += d; }
    friend const_iterator operator-(const_iterator It, difference_type d) { return It -= d; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.m_i) - static_cast<difference_type>(b.m_i);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_i == b.m_i; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.m_i != b.m_i; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.m_i < b.m_i; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.m_i > b.m_i; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.m_i <= b.m_i; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.m_i >= b.m_i; }
    // The position in the list.
    size_t Index() const { return m_i; }

   private:
    size_t Pos(difference_type d) const { return static_cast<size_t>(static_cast<difference_type>(m_i) + d); }
    const CAddrArray* m_pArray = nullptr;
    size_t m_i = 0;
  };

  size_t size() const { return m_IsWide ? m_Wide.size() : m_Narrow.size(); }
  bool empty() const { return size() == 0; }
  U64 operator[](size_t i) const { return m_IsWide ? m_Wide[i] : m_Narrow[i]; }
  U64 front() const { return (*this)[0]; }
  U64 back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  // Whether the addresses take 8 bytes each.
  bool IsWide() const { return m_IsWide; }
  // Where the addresses are stored: changes when the list is made again.
  const void* Storage() const { return m_IsWide ? static_cast<const void*>(m_Wide.data()) : m_Narrow.data(); }

  void push_back(U64 a) {
    if (!m_IsWide && a <= MAX_NARROW) {
      m_Narrow.push_back(static_cast<U32>(a));
    } else {
      PushWide(a);
    }
  }
  void pop_back() {
    if (m_IsWide) {
      m_Wide.pop_back();
    } else {
      m_Narrow.pop_back();
    }
  }
  // Enters a before position It; returns the position of the new address.
  const_iterator insert(const_iterator It, U64 a) {
    const size_t i = It.Index();
    if (!m_IsWide && a > MAX_NARROW) Widen();
    if (m_IsWide) {
      m_Wide.insert(m_Wide.begin() + static_cast<std::ptrdiff_t>(i), a);
    } else {
      m_Narrow.insert(m_Narrow.begin() + static_cast<std::ptrdiff_t>(i), static_cast<U32>(a));
    }
    return const_iterator(this, i);
  }
  // Appends the addresses of another list.
  void Append(const CAddrArray& Other) {
    if (Other.m_IsWide && !m_IsWide && !Other.empty()) Widen();
    if (m_IsWide == Other.m_IsWide) {
      if (m_IsWide) {
        m_Wide.insert(m_Wide.end(), Other.m_Wide.begin(), Other.m_Wide.end());
      } else {
        m_Narrow.insert(m_Narrow.end(), Other.m_Narrow.begin(), Other.m_Narrow.end());
      }
      return;
    }
    // Narrow ones onto wide ones.
    m_Wide.insert(m_Wide.end(), Other.m_Narrow.begin(), Other.m_Narrow.end());
  }
  // Makes room for n addresses of the current width.
  void reserve(size_t n) {
    if (m_IsWide) {
      m_Wide.reserve(n);
    } else {
      m_Narrow.reserve(n);
    }
  }
  void clear() { *this = CAddrArray{}; }
  // Makes the list n addresses long, 8 bytes each when Wide, to be filled by
  // Set (addresses above 32 bits need Wide): each one is Set before it is
  // read, and the pages of a long list become resident as they are written.
  void Resize(size_t n, bool Wide) {
    clear();
    m_IsWide = Wide;
    if (Wide) {
      m_Wide.resize(n);
    } else {
      m_Narrow.resize(n);
    }
  }
  void Set(size_t i, U64 a) {
    if (m_IsWide) {
      m_Wide[i] = a;
    } else {
      m_Narrow[i] = static_cast<U32>(a);
    }
  }
  // Puts the addresses from Begin to End in ascending order.
  void SortRange(size_t Begin, size_t End) {
    if (m_IsWide) {
      SortPart(m_Wide.data() + Begin, m_Wide.data() + End);
    } else {
      SortPart(m_Narrow.data() + Begin, m_Narrow.data() + End);
    }
  }
  // Puts the addresses in ascending order.
  void Sort() {
    if (m_IsWide) {
      if (!std::is_sorted(m_Wide.begin(), m_Wide.end())) std::sort(m_Wide.begin(), m_Wide.end());
    } else if (!std::is_sorted(m_Narrow.begin(), m_Narrow.end())) {
      std::sort(m_Narrow.begin(), m_Narrow.end());
    }
  }

  // The position of the first address at or above a (LowerBound) or above a
  // (UpperBound) among the ascending addresses from Begin to End.
  size_t LowerBound(size_t Begin, size_t End, U64 a) const {
    if (m_IsWide) return Search(m_Wide.data(), Begin, End, a, false);
    return a > MAX_NARROW ? End : Search(m_Narrow.data(), Begin, End, static_cast<U32>(a), false);
  }
  size_t UpperBound(size_t Begin, size_t End, U64 a) const {
    if (m_IsWide) return Search(m_Wide.data(), Begin, End, a, true);
    return a > MAX_NARROW ? End : Search(m_Narrow.data(), Begin, End, static_cast<U32>(a), true);
  }

 private:
  static constexpr U64 MAX_NARROW = 0xFFFFFFFFull;

  template <typename T>
  static size_t Search(const T* p, size_t Begin, size_t End, T a, bool Above) {
    const T* It = Above ? std::upper_bound(p + Begin, p + End, a) : std::lower_bound(p + Begin, p + End, a);
    return static_cast<size_t>(It - p);
  }

  template <typename T>
  static void SortPart(T* Begin, T* End) {
    if (!std::is_sorted(Begin, End)) std::sort(Begin, End);
  }

  void PushWide(U64 a) {
    if (!m_IsWide) Widen();
    m_Wide.push_back(a);
  }

  void Widen() {
    m_Wide.reserve(std::max(m_Narrow.capacity(), m_Narrow.size() + 1));
    m_Wide.assign(m_Narrow.begin(), m_Narrow.end());
    std::vector<U32, CUnfilledLargeAllocator<U32>>().swap(m_Narrow);
    m_IsWide = true;
  }

  std::vector<U32, CUnfilledLargeAllocator<U32>> m_Narrow;
  std::vector<U64, CUnfilledLargeAllocator<U64>> m_Wide;
  bool m_IsWide = false;
};
