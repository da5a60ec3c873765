#pragma once
// One running instance per user data folder. A later launch hands its arguments and working
// directory to the running instance over an abstract Unix socket (no session bus needed).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.hpp"

namespace fennowick_lib::platform::single_instance {

using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

// The socket name: the identifier and a hash of the data folder, so instances with separate
// data folders (tests, other users' homes) never meet.
std::string channel_name(std::string_view identifier, const std::filesystem::path& data_dir);

// Hands the launch to a running instance; true once it acknowledged.
bool hand_off(const std::string& channel, const std::vector<std::string>& args, const std::string& cwd);

// Becomes the running instance: listens on the channel and calls back (on a task of the
// runtime) for every later launch. Fails when another instance holds the channel.
shared::Status listen(const std::string& channel, Callback callback);

}  // namespace fennowick_lib::platform::single_instance
