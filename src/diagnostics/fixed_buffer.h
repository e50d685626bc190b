// FixedBuffer: text built in storage the caller owns, for code that must not allocate (the
// fatal-signal path builds its crash record in static storage). Text that does not fit is cut and
// the buffer remembers it; the content is always followed by a NUL, so it can serve as a C path.
// One user at a time; every member is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

class FixedBuffer {
 public:
  // One byte of `storage` is kept for the closing NUL; `storage` must not be empty.
  explicit FixedBuffer(std::span<char> storage) noexcept
      : data_(storage.data()), capacity_(storage.size() - 1) {
    data_[0] = '\0';
  }

  void append(std::string_view text) noexcept {
    std::size_t n = text.size();
    if (n > capacity_ - size_) {
      n = capacity_ - size_;
      truncated_ = true;
    }
    for (std::size_t i = 0; i < n; ++i)
      data_[size_ + i] = text[i];
    size_ += n;
    data_[size_] = '\0';
  }
  void push_back(char c) noexcept { append(std::string_view(&c, 1)); }
  void clear() noexcept {
    size_ = 0;
    truncated_ = false;
    data_[0] = '\0';
  }

  std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  std::span<char> chars() noexcept { return {data_, size_}; }
  const char* c_str() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool truncated() const noexcept { return truncated_; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool truncated_ = false;
};

// Appends `value` in decimal to a FixedBuffer or a std::string, without allocating on its own.
template <class Out>
void append_decimal(Out& out, std::uint64_t value) {
  char digits[20];
  std::size_t n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(std::string_view(digits + sizeof digits - n, n));
}

}  // namespace velmora
