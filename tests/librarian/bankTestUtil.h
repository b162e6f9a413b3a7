// Banks for tests that need one at the size limit.
#pragma once

#include "librarian/bank.h"

namespace banktest {

// A valid bank of exactly maxBankBytes bytes, all of it categories.
inline Bank bankFilledToTheLimit() {
  Bank full;
  makeEmptyBank(full);
  while (maxBankBytes - full.image.size() > 60) addCategory(full, "A category name, 24 long");
  // Records of 5 and 6 bytes make up any rest of 20 bytes and more exactly.
  while (full.image.size() < maxBankBytes) {
    addCategory(full, (maxBankBytes - full.image.size()) % 5 == 0 ? "" : "x");
  }
  return full;
}

// The full bank with one more (empty, valid) category behind it: its first maxBankBytes bytes
// validate, so only its length tells that it is more than a bank can be.
inline std::vector<uint8_t> bankPastTheLimit() {
  std::vector<uint8_t> image = bankFilledToTheLimit().image;
  image.insert(image.end(), {5, 0, 0, 0, 0});
  return image;
}

}  // namespace banktest
