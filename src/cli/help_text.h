// The texts of --help: the program's and each command's.
#pragma once

#include <string>
#include <string_view>

namespace pellaro::cli {

// The program's help, or a command's when `command` names one.
std::string HelpText(std::string_view command);

// "pellaro 1.0.0"
std::string VersionText();

}  // namespace pellaro::cli
