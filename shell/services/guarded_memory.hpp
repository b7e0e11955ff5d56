// Key material in libsodium guarded memory. GuardedBytes owns a sodium_malloc region (guard pages,
// locked in RAM, zeroed on free) that is kept inaccessible (PROT_NONE) except while a
// GuardedBytes::Access obtained from readable()/writable() is alive. ensureSodiumReady() initialises
// libsodium once per process and must run before any other libsodium call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace norvex::services {

void ensureSodiumReady();

class GuardedBytes {
 public:
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access();
    std::uint8_t* data() const { return owner_.data_; }
    std::size_t size() const { return owner_.size_; }
    std::span<std::uint8_t> bytes() const { return {owner_.data_, owner_.size_}; }

   private:
    friend class GuardedBytes;
    explicit Access(const GuardedBytes& owner) : owner_(owner) {}
    const GuardedBytes& owner_;
  };

  // Throws std::bad_alloc when the region cannot be allocated.
  explicit GuardedBytes(std::size_t size);
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  GuardedBytes(GuardedBytes&& other) noexcept;
  GuardedBytes& operator=(GuardedBytes&& other) noexcept;
  ~GuardedBytes();

  std::size_t size() const { return size_; }
  // One access at a time per region: the region returns to no-access when the Access ends.
  Access readable() const;
  Access writable();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace norvex::services
