#include "guarded_memory.hpp"

#include <sodium.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace norvex::services {

void ensureSodiumReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a working libsodium no secret can be handled safely; there is nothing to fall back to.
    if (sodium_init() < 0) std::abort();
  });
}

GuardedBytes::GuardedBytes(std::size_t size) : size_(size) {
  ensureSodiumReady();
  data_ = static_cast<std::uint8_t*>(sodium_malloc(size == 0 ? 1 : size));
  if (data_ == nullptr) throw std::bad_alloc();
  sodium_memzero(data_, size);
  sodium_mprotect_noaccess(data_);
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

GuardedBytes& GuardedBytes::operator=(GuardedBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) sodium_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

GuardedBytes::~GuardedBytes() {
  // sodium_free lifts the protection itself and wipes the region before releasing it.
  if (data_ != nullptr) sodium_free(data_);
}

GuardedBytes::Access GuardedBytes::readable() const {
  sodium_mprotect_readonly(data_);
  return Access(*this);
}

GuardedBytes::Access GuardedBytes::writable() {
  sodium_mprotect_readwrite(data_);
  return Access(*this);
}

GuardedBytes::Access::~Access() { sodium_mprotect_noaccess(owner_.data_); }

}  // namespace norvex::services
