// A text that one thread writes while others read it: each read sees a whole value.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vx {

class LockedText {
 public:
  LockedText() = default;
  explicit LockedText(std::string initial) : text_(std::move(initial)) {}
  LockedText(const LockedText&) = delete;
  LockedText& operator=(const LockedText&) = delete;

  std::string Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }
  void Set(std::string_view text) {
    std::lock_guard<std::mutex> lock(mu_);
    text_.assign(text);
  }
  void Append(std::string_view text) {
    std::lock_guard<std::mutex> lock(mu_);
    text_.append(text);
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

}  // namespace vx
