// Runs a piece of a test as an unprivileged user, so that permissions hold even when the tests
// run as root (POSIX only).
#pragma once

#include <functional>
#include <string>

namespace pellaro::test {

// Runs `work` in a child that has given up root's rights; its text comes back through a pipe.
// Without root it simply runs `work`. False when that cannot be done here.
bool RunUnprivileged(const std::function<std::string()>& work, std::string& out);

}  // namespace pellaro::test
