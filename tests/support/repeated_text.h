// Long test inputs made of one piece written many times.
#pragma once

#include <string>

namespace koravo::test {

inline std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace koravo::test
