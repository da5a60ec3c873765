/*
 * Steps through the windows of a quit: asked_ holds the window being waited for and doubles as the
 * running flag, waiting_ holds those still to come.
 */
#include "platform/quit_sequence.hpp"

#include <algorithm>

namespace fennowick_lib::platform {

std::optional<std::string> QuitSequence::start(std::vector<std::string> labels) {
  if (asked_ || labels.empty()) return std::nullopt;
  waiting_.assign(labels.begin() + 1, labels.end());
  asked_ = std::move(labels.front());
  return asked_;
}

std::optional<std::string> QuitSequence::window_gone(std::string_view label) {
  if (!asked_) return std::nullopt;
  if (*asked_ != label) {
    // With a asked and b, c waiting, losing b means c follows a.
    std::erase(waiting_, label);
    return std::nullopt;
  }
  asked_.reset();
  if (waiting_.empty()) return std::nullopt;
  asked_ = std::move(waiting_.front());
  waiting_.pop_front();
  return asked_;
}

bool QuitSequence::kept_open(std::string_view label) {
  if (!asked_ || *asked_ != label) return false;
  asked_.reset();
  waiting_.clear();
  return true;
}

}  // namespace fennowick_lib::platform
