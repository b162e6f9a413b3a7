// Fuzzes bank validation, and that every edit of a valid bank leaves it valid and within
// 65535 bytes, drum entries included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "librarian/bank.h"

namespace {
void check(const Bank& target) {
  if (!validateBank(target).valid || target.image.size() > maxBankBytes) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bank target;
  setBankImage(target, data, size);
  if (!validateBank(target).valid) {
    // The same bytes behind the magic, so that most inputs reach the category walk.
    std::vector<uint8_t> withMagic(bankMagic.begin(), bankMagic.end());
    withMagic.insert(withMagic.end(), data, data + size);
    setBankImage(target, withMagic.data(), withMagic.size());
    if (!validateBank(target).valid) return 0;
  }
  // Shrink-to-fit, so AddressSanitizer sees any read past the image.
  target.image.shrink_to_fit();

  for (int c = 0; size_t categoryPos = findCategory(target, c); ++c) {
    categoryName(target, categoryPos);
    for (int e = 0; size_t entryPos = findEntry(target, categoryPos, e); ++e) {
      Instrument instrument;
      loadEntry(target, entryPos, instrument);
      entryName(target, entryPos);
    }
  }

  const std::string name(size % 30, static_cast<char>('A' + size % 26));
  addCategory(target, name);
  check(target);
  size_t categoryPos = findCategory(target, static_cast<int>(size % 3));
  if (categoryPos == 0) return 0;
  Instrument instrument;
  instrument.nameLength = static_cast<uint8_t>(size % 25);
  // Every other size stores a drum: an entry of the drum kind.
  instrument.drum = static_cast<uint8_t>(size % 12 / 2);
  storeInstrument(target, categoryPos, instrument);
  check(target);
  if (size_t entryPos = findEntry(target, categoryPos, 0)) {
    Instrument loaded;
    loadEntry(target, entryPos, loaded);
    renameEntry(target, categoryPos, entryPos, name + "x");
    check(target);
    deleteEntry(target, categoryPos, findEntry(target, categoryPos, 0));
    check(target);
  }
  renameCategory(target, categoryPos, "Renamed");
  check(target);
  deleteCategory(target, findCategory(target, 0));
  check(target);
  return 0;
}
