#pragma once
// A block of memory that comes zeroed: large blocks are anonymous mappings
// fresh from the system, so that nothing is written to clear them and a page
// costs only when first used, or kept from a block given back and wiped (platform/HugeMappings.h),
// whose pages are in already. Released, a mapping is wiped and kept or goes
// back to the system, and a small heap block is wiped first: no pixels stay
// behind in freed memory.

#include <cstddef>
#include <cstdint>

class TZeroedMemory {
 public:
  TZeroedMemory() = default;
  // Throws std::bad_alloc when the system has no room.
  explicit TZeroedMemory(size_t Size);
  ~TZeroedMemory();
  TZeroedMemory(TZeroedMemory&& Other) noexcept;
  TZeroedMemory& operator=(TZeroedMemory&& Other) noexcept;
  TZeroedMemory(const TZeroedMemory&) = delete;
  TZeroedMemory& operator=(const TZeroedMemory&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  // The same memory taken as a block of Size bytes where the two sizes make
  // the same block (RetakeZeroedBlock); its bytes hold what they held. False,
  // nothing changed, otherwise.
  bool Retake(size_t Size);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};
