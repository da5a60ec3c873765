#pragma once
// The per-vault file index of the fuzzy file search. The index arrives with the search; until
// then the state holds nothing but its locks.

#include <mutex>
#include <shared_mutex>

namespace fennowick_lib::features::file_search {

struct FileSearchState {
  std::shared_mutex table_lock;
  std::mutex matcher_lock;
};

}  // namespace fennowick_lib::features::file_search
