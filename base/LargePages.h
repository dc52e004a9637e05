#pragma once
// Memory for large tables that are built once and then read: regions of
// 2 MiB or more come straight from the system, zero-filled and advised for
// huge pages, so that filling a table of a hundred megabytes costs a few
// dozen page faults instead of one per 4 KiB page and no pass of zero-filling.
// Smaller requests go to the ordinary heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// Requests of at least this many bytes are served by whole huge pages.
constexpr size_t LARGE_PAGE_BYTES = 2u << 20;

// Zero-filled memory of Bytes bytes; null when it cannot be had.
void* LARGE_Alloc(size_t Bytes) noexcept;
// Frees memory from LARGE_Alloc; Bytes is the size it was asked with.
void LARGE_Free(void* p, size_t Bytes) noexcept;
// Asks the system to back the whole huge pages inside memory that is already
// allocated (a buffer about to be filled) with huge pages; a hint only.
void LARGE_AdviseHugePages(void* p, size_t Bytes) noexcept;
// Has the system map the whole pages inside memory about to be written in one
// go rather than one page fault at a time; a hint only.
void LARGE_PrefaultWrite(void* p, size_t Bytes) noexcept;

// Hands the whole pages inside memory whose content is no longer needed back
// to the system: the memory stays allocated and reads as zeros afterwards. A
// table that is read once into another frees its pages as it goes this way.
void LARGE_Discard(void* p, size_t Bytes) noexcept;

// Hands the heap's free memory back to the system, in every thread's heap:
// after a load whose worker threads freed much, so that it stops counting
// as the process's memory.
void LARGE_ReleaseFreeHeap() noexcept;

// Keeps every thread's heap while it lives: freed memory stays with the heap
// for the next requests instead of going back to the system each time a
// heap's free top grows. A load whose worker threads allocate and free much
// would otherwise trim their heaps over and over, and each trim makes every
// core that runs the process flush its address translations. Ends with one
// LARGE_ReleaseFreeHeap. Nests; on the loading thread only. The first one fixes
// the heap's mapping threshold at its start value for good (see the .cpp).
class CHeldHeap {
 public:
  CHeldHeap() noexcept;
  ~CHeldHeap();
  CHeldHeap(const CHeldHeap&) = delete;
  CHeldHeap& operator=(const CHeldHeap&) = delete;
};

// One zero-filled region that frees itself.
class CLargeBlock {
 public:
  CLargeBlock() = default;
  explicit CLargeBlock(size_t Bytes) : m_p(LARGE_Alloc(Bytes)), m_Bytes(m_p ? Bytes : 0) {}
  ~CLargeBlock() { LARGE_Free(m_p, m_Bytes); }
  CLargeBlock(CLargeBlock&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)), m_Bytes(std::exchange(o.m_Bytes, 0)) {}
  CLargeBlock& operator=(CLargeBlock&& o) noexcept {
    if (this != &o) {
      LARGE_Free(m_p, m_Bytes);
      m_p = std::exchange(o.m_p, nullptr);
      m_Bytes = std::exchange(o.m_Bytes, 0);
    }
    return *this;
  }
  CLargeBlock(const CLargeBlock&) = delete;
  CLargeBlock& operator=(const CLargeBlock&) = delete;

  unsigned char* Get() const { return static_cast<unsigned char*>(m_p); }
  size_t Size() const { return m_Bytes; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  void* m_p = nullptr;
  size_t m_Bytes = 0;
};

// Allocator for standard containers of large tables.
template <typename T>
struct CLargePageAllocator {
  using value_type = T;
  CLargePageAllocator() = default;
  template <typename U>
  CLargePageAllocator(const CLargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t Bytes = n * sizeof(T);
    if (Bytes < LARGE_PAGE_BYTES) return static_cast<T*>(::operator new(Bytes));
    void* p = LARGE_Alloc(Bytes);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t Bytes = n * sizeof(T);
    if (Bytes < LARGE_PAGE_BYTES) {
      ::operator delete(p);
    } else {
      LARGE_Free(p, Bytes);
    }
  }
  template <typename U>
  bool operator==(const CLargePageAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const CLargePageAllocator<U>&) const noexcept {
    return false;
  }
};

// For a table sized first and then written in place: resize() leaves the new
// elements as the memory holds them, where it would write zeros, so that the
// pages of a large table become resident only as they are written (and a table
// filled while another one is handed back never holds both whole). Blocks of
// LARGE_PAGE_BYTES and more come zero-filled from the system; smaller ones hold
// what the heap gave: every element must be written before it is read.
template <typename T>
struct CUnfilledLargeAllocator : CLargePageAllocator<T> {
  CUnfilledLargeAllocator() = default;
  template <typename U>
  CUnfilledLargeAllocator(const CUnfilledLargeAllocator<U>&) noexcept {}
  template <typename U>
  struct rebind {
    using other = CUnfilledLargeAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... ARGS>
  void construct(U* p, ARGS&&... Args) {
    ::new (static_cast<void*>(p)) U(std::forward<ARGS>(Args)...);
  }
};
