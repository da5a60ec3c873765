/*
 * Keeps one text queue per window label under a single mutex; a queue appears with its first push
 * and is erased whole by a take or a release.
 */
#include "features/workspace/handoff.hpp"

#include <utility>

namespace fennowick_lib::features::workspace::handoff {

void LabelQueue::push(std::string_view label, std::string text) {
  std::lock_guard lock(mutex_);
  auto queue = queues_.find(label);
  if (queue == queues_.end()) queue = queues_.emplace(std::string(label), std::vector<std::string>{}).first;
  queue->second.push_back(std::move(text));
}

std::vector<std::string> LabelQueue::take(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto queue = queues_.find(label);
  if (queue == queues_.end()) return {};
  // Moved out before the erase destroys the stored vector; a second take then finds no entry and
  // returns empty.
  std::vector<std::string> texts = std::move(queue->second);
  queues_.erase(queue);
  return texts;
}

void LabelQueue::release_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto queue = queues_.find(label); queue != queues_.end()) queues_.erase(queue);
}

}  // namespace fennowick_lib::features::workspace::handoff
